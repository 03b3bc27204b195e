#include "platform/pc/keyboard.h"

namespace pc {

bool Keyboard::push(uint16_t keystroke) {
    if (full()) return false;
    queue_.push_back(keystroke);
    return true;
}

uint16_t Keyboard::take() {
    if (queue_.empty()) return 0;
    const uint16_t k = queue_.front();
    queue_.pop_front();
    return k;
}

uint8_t Keyboard::read_shift(bool& changed) {
    changed = shift_ != last_read_shift_;
    last_read_shift_ = shift_;
    return shift_;
}

} // namespace pc
