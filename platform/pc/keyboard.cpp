/*
 * Queues keystrokes in arrival order and tells when the shift byte changed between reads.
 */
#include "platform/pc/keyboard.h"

namespace pc {

bool Keyboard::push(uint16_t keystroke) {
    if (full()) return false;
    // Head 62 with 3 queued gives slot 1.
    ring_[(head_ + count_) % capacity] = keystroke;
    ++count_;
    return true;
}

uint16_t Keyboard::take() {
    if (empty()) return 0;
    const uint16_t k = ring_[head_];
    head_ = (head_ + 1) % capacity;
    --count_;
    return k;
}

uint8_t Keyboard::read_shift(bool& changed) {
    // The first read reports a change, since no byte equals -1.
    changed = shift_ != last_read_shift_;
    last_read_shift_ = shift_;
    return shift_;
}

} // namespace pc
