// The PC timer: channel 0 of the 8253 divides 1193182 Hz by 65536, so the BIOS tick comes
// 1193182 / 65536 times a second (about 18.2, one every 54.925 ms). Tick n falls due at
// start + n * 65536 / 1193182 s on the machine's clock; take_due() hands out the ticks that fell
// due since the last call, so ticks that passed while the machine slept are all delivered on
// waking (a long sleep is capped at max_burst, the count a 16-bit counter can tell apart anyway).
#pragma once

#include <cstdint>

namespace pc {

class TimerTick {
  public:
    static constexpr int64_t input_hz = 1193182;
    static constexpr int64_t divisor = 65536;
    static constexpr int64_t max_burst = 65536;

    explicit TimerTick(int64_t start_ns) : start_ns_(start_ns), next_due_ns_(due_ns(1)) {}

    // The number of ticks due at now_ns that were not handed out yet; they count as handed out.
    int64_t take_due(int64_t now_ns);
    // When the next tick after those handed out falls due.
    int64_t next_due_ns() const { return next_due_ns_; }
    int64_t delivered() const { return delivered_; }

  private:
    int64_t due_ns(int64_t tick) const;
    int64_t ticks_at(int64_t now_ns) const;

    int64_t start_ns_;
    int64_t delivered_ = 0;
    // Asked at every request of the program: nearly always a single comparison.
    int64_t next_due_ns_;
};

} // namespace pc
