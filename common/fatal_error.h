// Fatal errors: "\nABORT:- ", the formatted message and "\n" on the error stream, then exit
// status 255. Only start-up (command line, map file) and shutdown (map not writable) use them.
#pragma once

[[noreturn]] void fatal_error(const char* format, ...) __attribute__((format(printf, 1, 2)));
