// The timer tick counter, tick delays, and the hooks of the tick and break vectors.
#pragma once

#include <cstdint>

extern uint16_t tick_count;

void tick_handler();
// Waits until the (n+1)-th tick after the call: between n and n + 1 tick periods.
void delay_ticks(uint16_t n);
void hook_tick();
void unhook_tick();
void hook_break();
void unhook_break();
// The counter back to 0, as at start.
void reset_ticks_state();
