// The orderly end: the capture file closed, then the serial vector, the tick and the break put
// back in the reverse order of start-up, the map written, and the closing message.
//
// shutdown is also the break handler, and a further break may come while it runs: a second
// Ctrl-Break, or SIGTERM after SIGHUP. The machine never runs the break handler inside itself, but
// shutdown reached by Esc or NO CARRIER is not running as the handler. So its first step sets
// breaks aside (a hook that drops them, on top of the program's own); they come back when the
// break vector is put back. A break that gets in through the program's own hook at one of the two
// requests around that (hooking the dropping handler, unhooking it) runs before the request has
// done anything: the entry it makes carries on with that very step and the interrupted entry
// never resumes, so no step runs twice.
//
// Once the break vector holds what start-up found, a break has DOS's default effect again, as the
// restoring order wants it; the map file is replaced atomically, so such a break can cost the
// run's changes but never the map.
#include "common/settings.h"
#include "console/std_output.h"
#include "console/term_window.h"
#include "control/program.h"
#include "map/map_rescue.h"
#include "map/map_store.h"
#include "platform/pc.h"
#include "serial/serial_port.h"
#include "serial/ticks.h"

namespace {

constexpr uint8_t break_vector = 0x23;
constexpr unsigned drop_stack_bytes = 128;

bool breaks_aside = false;

void drop_break() {}

void set_breaks_aside() {
    pc::hook_interrupt(drop_break, drop_stack_bytes, break_vector);
    breaks_aside = true;
}

// The program's own break hook lies beneath the dropping one: that comes off first.
void take_breaks_back() {
    if (breaks_aside) pc::unhook_interrupt(break_vector);
    breaks_aside = false;
}

constexpr void (*shutdown_steps[])() = {
    set_breaks_aside,
    close_save_file,
    [] {
        if (!settings.noint) serial_close(); // in polled mode the port is left alone
    },
    unhook_tick,
    take_breaks_back,
    unhook_break,
    save_map,
};
constexpr int shutdown_step_count = int(sizeof shutdown_steps / sizeof shutdown_steps[0]);

// The step under way; an entry made by a break carries on from here.
int shutdown_step = 0;

} // namespace

void reset_shutdown_state() {
    breaks_aside = false;
    shutdown_step = 0;
}

void shutdown() {
    for (; shutdown_step < shutdown_step_count; ++shutdown_step) shutdown_steps[shutdown_step]();
    // The closing message and the start-up's warnings about the map file (which the screen covered
    // at once) are the program's last requests before the exit, so the terminal front end can
    // show them again once the terminal is restored.
    stdout_puts("\n\n*** PROGRAM TERMINATED ***\n");
    say_map_warnings(1);
    pc::dos_exit(1);
}
