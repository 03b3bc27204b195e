// What drives the virtual PC: the terminal (platform/terminal/), the batch front end
// (platform/batch/) or the headless harness (platform/headless/).
//
// The machine asks its front end for the time, for what has arrived (poll_input), and to sleep
// when the program idles. Before the program first uses the screen, the keyboard or the mouse,
// standard output and error go to the front end through write_real, which decides where they
// belong (the terminal sends what is meant for the person to the terminal even when standard
// output is redirected); start_screen is called at that first use; finish is called on every way
// out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/pc/wait_set.h"

namespace pc {

class Machine;

class FrontEnd {
  public:
    virtual ~FrontEnd() = default;

    virtual int64_t now_ns() = 0;
    // The calendar, for DOS's date and time: seconds since 1970 (the host's, or a test's).
    virtual int64_t wall_clock_s();
    // The user's home folder ($HOME, else the password entry's), "" when there is none.
    virtual std::string home_folder();
    // How many requests of a busy program may pass between two looks at the clock, the input and
    // the lines (1: at every request, as the headless harness wants for its exact scripts).
    virtual int requests_per_service() const { return 1; }

    // The program's first use of the screen, the keyboard or the mouse.
    virtual void start_screen(Machine&) {}
    // Hand the machine what has arrived (keys, mouse reports, signals); never waits.
    virtual void poll_input(Machine&) = 0;
    // The program idles: wait until input arrives, a signal comes, or what wait names is due.
    virtual void sleep(Machine&, const WaitSet& wait) = 0;
    // Something on the screen changed: render now or soon (at most every 16 ms while busy).
    virtual void screen_changed(Machine&) {}
    virtual void bell() = 0;

    // The real standard streams, used until start_screen (and for stderr until finish).
    virtual void write_real(int handle, const void* bytes, size_t count) = 0;
    virtual int read_real_stdin() = 0; // a byte, or -1 at the end
    // Standard output that went to the console once the screen was in use (the headless harness
    // records it; a terminal has nothing to do).
    virtual void console_output(const void* /*bytes*/, size_t /*count*/) {}

    // The program ends with status: restore the terminal, then show what it printed at its end.
    virtual void finish(Machine&, int /*status*/) {}
};

} // namespace pc
