// The batch front end: the virtual PC without a screen or a keyboard, for the project's programs
// that read files and write files or standard output (navigor-map).
//
// A batch run has the machine's files (through DOS, with the name rule), standard input, output and
// error on three file descriptors of the process, the clock, and the exit status; nothing else.
// Standard output and error go out unchanged, byte for byte (the screen never starts, so the
// console's text translation never applies). A program that reaches for the screen, the keyboard
// or the mouse, or that waits for input that can never come, is a fault of the program: the run
// ends with a message naming it and status 255, as does any exception that escapes. A program that
// ends well (returns, or exits with status 0) whose standard output could not be written ends with
// status 255 too, so a full disk is never reported as success.
#pragma once

#include <functional>

namespace pc {

struct BatchStreams {
    int in_fd = 0;
    int out_fd = 1;
    int err_fd = 2;
};

// Makes a fresh current machine, runs program on it and gives the exit status: dos_exit's status,
// 0 when program returns. Messages of faults begin with program_name and ": ".
int run_batch(const char* program_name, const std::function<void()>& program,
              BatchStreams streams = {});

} // namespace pc
