// The signals of the terminal front end, and the last-resort restore of the terminal.
//
// SIGINT, SIGTERM and SIGHUP are the break, SIGWINCH a resized terminal. Their handlers only note
// the signal and write a byte into a pipe that the front end polls while it sleeps, so whatever the
// program is doing when one comes, the machine acts on it at the program's next request, on the
// program's own thread.
//
// A fatal signal (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT) or std::terminate first puts the
// terminal back as far as can be done safely inside a signal handler: the terminal modes saved
// before the screen was started, and the bytes that end mouse reports and the full-screen mode.
// Then the signal goes on to what handled it before (the default action, or a sanitizer's report).
#pragma once

#include <termios.h>

#include <string_view>

namespace pc::terminal_signals {

// Installs the handlers; once per process, later calls do nothing.
void install();
// Readable when a signal came; the front end polls it with the terminal's input.
int wake_fd();
// Whether a break signal or a resize came since the last call. Cheap while nothing came; woken
// (the pipe polled readable) empties the pipe, so the next wait ends only at a later signal.
struct Taken {
    bool break_signal = false;
    bool resize = false;
};
Taken take(bool woken = false);

// What to put back if the program dies while the screen is in use: the bytes to write to out_fd,
// and the modes to set on modes_fd (the terminal's descriptors, which may be /dev/tty's).
void arm_emergency_restore(int out_fd, int modes_fd, const termios* saved_modes,
                           std::string_view restore_bytes);
void disarm_emergency_restore();
// Writes the restore bytes and puts the saved modes back, once; safe inside a signal handler.
void emergency_restore();

} // namespace pc::terminal_signals
