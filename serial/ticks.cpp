// The timer tick counter and the hooks of the tick and break vectors.
#include "serial/ticks.h"

#include "common/program.h"
#include "platform/pc.h"

uint16_t tick_count = 0;

namespace {
constexpr uint8_t tick_vector = 0x1C;
constexpr unsigned tick_stack_bytes = 1000;
constexpr uint8_t break_vector = 0x23;
constexpr unsigned break_stack_bytes = 5000;
} // namespace

void reset_ticks_state() {
    tick_count = 0;
}

void tick_handler() {
    ++tick_count;
}

void delay_ticks(uint16_t n) {
    tick_count = 0;
    // The tick arrives inside a request, so every pass of the wait makes one; releasing the time
    // slice lets the machine sleep until the next tick instead of spinning.
    while (tick_count <= n) pc::release_time_slice();
}

void hook_tick() {
    pc::hook_interrupt(tick_handler, tick_stack_bytes, tick_vector);
}
void unhook_tick() {
    pc::unhook_interrupt(tick_vector);
}

void hook_break() {
    pc::hook_interrupt(shutdown, break_stack_bytes, break_vector);
}
void unhook_break() {
    pc::unhook_interrupt(break_vector);
}
