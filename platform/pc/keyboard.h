// The keyboard BIOS: a queue of 16-bit keystrokes (scan code in the high byte, character code in
// the low byte) and the shift-state byte.
//
// The queue is bounded like the BIOS's own buffer: a keystroke that finds it full is dropped and
// the PC beeps (push reports that, and the machine rings the bell).
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>

namespace pc {

class Keyboard {
  public:
    static constexpr size_t capacity = 64;

    // False when the queue was full and the keystroke was dropped.
    bool push(uint16_t keystroke);
    bool empty() const { return queue_.empty(); }
    bool full() const { return queue_.size() >= capacity; }
    size_t size() const { return queue_.size(); }
    uint16_t peek() const { return queue_.empty() ? 0 : queue_.front(); }
    uint16_t take();

    void set_shift(uint8_t flags) { shift_ = flags; }
    uint8_t shift() const { return shift_; }
    // The shift byte for a 02h request; changed tells whether it differs from the previous one's.
    uint8_t read_shift(bool& changed);

  private:
    std::deque<uint16_t> queue_;
    uint8_t shift_ = 0;
    int last_read_shift_ = -1;
};

} // namespace pc
