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

std::string formatted(const char* format, va_list args) {
    va_list again;
    va_copy(again, args);
    const int length = std::vsnprintf(nullptr, 0, format, args);
    std::string message(length > 0 ? size_t(length) : 0, '\0');
    if (length > 0) std::vsnprintf(message.data(), message.size() + 1, format, again);
    va_end(again);
    return message;
}

// The messages name files and devices the user gave; printed raw, a name could retitle or
// reprogram the user's terminal. The callers end the program themselves, one call that never
// returns fewer on the way out (each costs a sanitized build a system call).
void say_why(const std::string& message, const char* note) {
    stderr_puts("\nABORT:- ");
    stderr_puts(shown_name(message.c_str()).c_str());
    stderr_puts("\n");
    if (note) {
        stderr_puts(shown_name(note).c_str());
        stderr_puts("\n");
    }
}

} // namespace

void fatal_error(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const std::string message = formatted(format, args);
    va_end(args);
    say_why(message, nullptr);
    pc::dos_exit(fatal_exit_status);
}

void fatal_error_noted(const char* note, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const std::string message = formatted(format, args);
    va_end(args);
    say_why(message, note);
    pc::dos_exit(fatal_exit_status);
}
