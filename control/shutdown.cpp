// The orderly end: capture file, serial vector, tick and break put back in the reverse order of
// start-up, then the map written and the closing message.
//
// shutdown is also the break handler, and a further break may come while it runs: a second
// Ctrl-Break, or SIGTERM after SIGHUP. The machine never runs the break handler inside itself, but
// shutdown reached by Esc or NO CARRIER is not running as the handler. So the first thing shutdown
// does is set breaks aside (a hook that drops them), and it sets them aside again for the map
// save, once the break vector is back as start-up found it. Two of its requests can still let a
// break in through the program's own break hook: the one that sets breaks aside and the one that
// unhooks the break vector. A break runs before the request that lets it in has done anything, so
// the entry it makes carries on with that very step and the interrupted entry never resumes: no
// step runs twice. Only a break that comes in the single request between the unhooking and the
// second setting aside still has DOS's default effect (the end, with the old map file intact).
#include "console/std_output.h"
#include "console/term_window.h"
#include "control/program.h"
#include "control/settings.h"
#include "control/shutdown_guard.h"
#include "map/map_store.h"
#include "platform/pc.h"
#include "serial/serial_port.h"
#include "serial/ticks.h"

namespace {

constexpr uint8_t break_vector = 0x23;
constexpr unsigned drop_stack_bytes = 128;
constexpr int shutdown_exit_status = 1;

bool breaks_aside = false;

void drop_break() {}

constexpr void (*shutdown_steps[])() = {
    set_breaks_aside,
    close_save_file,
    [] {
        if (!settings.noint) serial_close();
    },
    unhook_tick,
    // The program's own break hook lies beneath the dropping one, so that comes off first.
    stop_setting_breaks_aside,
    unhook_break,
    set_breaks_aside,
    save_map,
    stop_setting_breaks_aside,
};
constexpr int shutdown_step_count = int(sizeof shutdown_steps / sizeof shutdown_steps[0]);

// The step under way; an entry made by a break carries on from here.
int shutdown_step = 0;

} // namespace

void set_breaks_aside() {
    pc::hook_interrupt(drop_break, drop_stack_bytes, break_vector);
    breaks_aside = true;
}

void stop_setting_breaks_aside() {
    if (!breaks_aside) return;
    pc::unhook_interrupt(break_vector);
    breaks_aside = false;
}

void shutdown() {
    for (; shutdown_step < shutdown_step_count; ++shutdown_step) shutdown_steps[shutdown_step]();
    // The closing message is the program's last request before the exit, so the terminal front
    // end can show it again once the terminal is restored.
    stdout_puts("\n\n*** PROGRAM TERMINATED ***\n");
    pc::dos_exit(shutdown_exit_status);
}
