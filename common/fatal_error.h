// Fatal errors: "\nABORT:- ", the formatted message and "\n" on the error stream, then exit
// status 255. Only start-up (command line, map file) and shutdown (map not writable) use them.
// Control characters in the message (from a name the user gave) are shown escaped (^[).
#pragma once

[[noreturn]] void fatal_error(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The same, with a second line after the message: what became of the map, say.
[[noreturn]] void fatal_error_noted(const char* note, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
