/*
 * Turns the machine's clock into timer ticks, computing each due time from the start so that
 * rounding never accumulates.
 */
#include "platform/pc/timer_tick.h"

namespace pc {

namespace {
constexpr __int128 ns_per_s = 1'000'000'000;
}

// In 64 bits the product would overflow past tick 140737, about two hours in.
int64_t TimerTick::due_ns(int64_t tick) const {
    // Rounded up, so a tick is never handed out before its moment.
    const __int128 t = (__int128(tick) * divisor * ns_per_s + input_hz - 1) / input_hz;
    return start_ns_ + int64_t(t);
}

int64_t TimerTick::ticks_at(int64_t now_ns) const {
    if (now_ns <= start_ns_) return 0;
    return int64_t(__int128(now_ns - start_ns_) * input_hz / (ns_per_s * divisor));
}

int64_t TimerTick::take_due(int64_t now_ns) {
    if (now_ns < next_due_ns_) return 0;
    const int64_t due = ticks_at(now_ns) - delivered_;
    if (due <= 0) return 0;
    // Counts the whole backlog before the cap: of 70000 due, 65536 are returned and 4464 dropped.
    delivered_ += due;
    next_due_ns_ = due_ns(delivered_ + 1);
    return due > max_burst ? max_burst : due;
}

} // namespace pc
