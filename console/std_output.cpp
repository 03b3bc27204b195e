// Standard output and error are DOS handles 1 and 2; everything here is a dos_write on them.
#include "console/std_output.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/pc.h"

namespace {
constexpr int stdout_handle = 1;
constexpr int stderr_handle = 2;
} // namespace

void stdout_write(const void* bytes, size_t count) {
    pc::dos_write(stdout_handle, bytes, count);
}

void stdout_putc(uint8_t ch) {
    stdout_write(&ch, 1);
}

void stdout_puts(const char* text) {
    stdout_write(text, std::strlen(text));
}

// Formats into a buffer on the stack; a longer text is formatted again into one of its own size,
// so nothing is cut off.
void stdout_printf(const char* format, ...) {
    char buffer[512];
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    const int length = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (length < 0) {
        va_end(again);
        return;
    }
    if (static_cast<size_t>(length) < sizeof buffer) {
        stdout_write(buffer, static_cast<size_t>(length));
    } else {
        std::string longer(static_cast<size_t>(length) + 1, '\0');
        std::vsnprintf(longer.data(), longer.size(), format, again);
        stdout_write(longer.data(), static_cast<size_t>(length));
    }
    va_end(again);
}

void stderr_puts(const char* text) {
    pc::dos_write(stderr_handle, text, std::strlen(text));
}

void ring_bell() {
    stdout_putc(7);
}
