// The keyboard BIOS: a queue of 16-bit keystrokes (scan code in the high byte, character code in
// the low byte) and the shift-state byte.
//
// The queue is bounded like the BIOS's own buffer: a keystroke that finds it full is dropped and
// the PC beeps (push reports that, and the machine rings the bell). Like that buffer it is a ring
// in room of its own, so a machine (made again for every short run of a harness) allocates none.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace pc {

class Keyboard {
  public:
    static constexpr size_t capacity = 64;

    // False when the queue was full and the keystroke was dropped.
    bool push(uint16_t keystroke);
    bool empty() const { return count_ == 0; }
    bool full() const { return count_ >= capacity; }
    size_t size() const { return count_; }
    uint16_t peek() const { return empty() ? 0 : ring_[head_]; }
    uint16_t take();

    void set_shift(uint8_t flags) { shift_ = flags; }
    uint8_t shift() const { return shift_; }
    // The shift byte for a 02h request; changed tells whether it differs from the previous one's.
    uint8_t read_shift(bool& changed);

  private:
    // The oldest keystroke at head_, count_ of them in order after it, wrapping at capacity.
    std::array<uint16_t, capacity> ring_;
    size_t head_ = 0;
    size_t count_ = 0;
    uint8_t shift_ = 0;
    int last_read_shift_ = -1;
};

} // namespace pc
