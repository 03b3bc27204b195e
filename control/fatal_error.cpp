// Fatal errors: the program's one way to give up, at start-up or in the shutdown's map save
// (by then every vector is back as start-up found it).
#include "common/fatal_error.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "console/std_output.h"
#include "platform/pc.h"

namespace {
constexpr int fatal_exit_status = 255;
} // namespace

void fatal_error(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    const int length = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string message(length > 0 ? size_t(length) : 0, '\0');
    if (length > 0) std::vsnprintf(message.data(), message.size() + 1, format, again);
    va_end(again);
    stderr_puts("\nABORT:- ");
    stderr_puts(message.c_str());
    stderr_puts("\n");
    pc::dos_exit(fatal_exit_status);
}
