// The program's standard output and error streams (DOS handles 1 and 2): plain console output
// before game mode, the bell, and the error stream of fatal errors.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/shown_name.h"

void stdout_write(const void* bytes, size_t count);
void stdout_putc(uint8_t ch);
void stdout_puts(const char* text);
void stdout_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void stderr_puts(const char* text);
// The bell: the byte 7 on standard output.
void ring_bell();
