// The timer tick counter, tick delays, and the hooks of the tick and break vectors.
//
// The PC's timer interrupt calls the user tick vector (1Ch) about 18.2 times a second; the
// program hooks its own handler there, which only counts, and every pause of the program
// (between the characters of a dial command, between alarm bells, the upload's wait for an echo)
// is a count of those ticks. A delay spins on the counter and gives up its time slice each pass,
// so the machine sleeps until the next tick instead of burning the CPU. The break vector (23h) is
// hooked to the orderly shutdown, so Ctrl-Break, Ctrl-C and the signals that stand for them end
// the program the way Esc does.
#pragma once

#include <cstdint>

extern uint16_t tick_count;

// The tick handler: one more tick.
void tick_handler();
// Waits until the (n+1)-th tick after the call: between n and n + 1 tick periods.
void delay_ticks(uint16_t n);
// The program's handler on the tick vector, and the vector put back as it was.
void hook_tick();
void unhook_tick();
// shutdown on the break vector, and the vector put back as it was.
void hook_break();
void unhook_break();
// The counter back to 0, as at start.
void reset_ticks_state();
