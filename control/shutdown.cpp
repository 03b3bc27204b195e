// The orderly end: capture file, serial vector and tick put back in the reverse order of start-up,
// the map written, the break vector put back, and the closing message.
//
// shutdown is also the break handler, and a further break may come while it runs: a second
// Ctrl-Break, or SIGTERM after SIGHUP. The machine never runs the break handler inside itself, but
// shutdown reached by Esc or NO CARRIER is not running as the handler. So its first step sets
// breaks aside (a hook that drops them), and the break vector gets its start-up value back only
// after the map is written: a break while the program ends is dropped, and none can end the
// program between the vectors' restoring and the save with the map unwritten.
//
// Two requests can still let a break in through the program's own break hook: the one that sets
// breaks aside and the one that unhooks the break vector. A break runs before the request that
// lets it in has done anything, so the entry it makes carries on with that very step and the
// interrupted entry never resumes: no step runs twice.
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

bool breaks_aside = false;
int end_status = 1;
bool closing_message = true;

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
    save_map,
    take_breaks_back,
    unhook_break,
};
constexpr int shutdown_step_count = int(sizeof shutdown_steps / sizeof shutdown_steps[0]);
constexpr int break_restore_step = 5;
static_assert(shutdown_steps[break_restore_step] == take_breaks_back);

// The step under way; an entry made by a break carries on from here.
int shutdown_step = 0;

} // namespace

void shutdown() {
    for (; shutdown_step < shutdown_step_count; ++shutdown_step) shutdown_steps[shutdown_step]();
    // The closing message is the program's last request before the exit, so the terminal front
    // end can show it again once the terminal is restored.
    if (closing_message) stdout_puts("\n\n*** PROGRAM TERMINATED ***\n");
    pc::dos_exit(end_status);
}

bool shutdown_holds_break() {
    return breaks_aside;
}

void end_shutdown_failed(int status) {
    end_status = status;
    closing_message = false;
    shutdown_step = break_restore_step;
    shutdown();
}
