#include "platform/pc/pic_8259.h"

namespace pc {

uint8_t Pic8259::read(int offset) {
    if (offset == 1) return mask_;
    return read_isr_ ? in_service_ : requests_;
}

void Pic8259::write_register(int offset, uint8_t value) {
    if (offset == 1) {
        if (init_words_left_ > 0) {
            // ICW2 (vector base), ICW3 (cascade), ICW4 (mode): the BIOS layout stays.
            --init_words_left_;
            return;
        }
        mask_ = value;
        return;
    }
    if (value & 0x10) { // ICW1: start of an initialisation; the mask is cleared, as on the chip
        mask_ = 0;
        in_service_ = 0;
        read_isr_ = false;
        // ICW2 always; ICW3 unless single mode (bit 1); ICW4 when bit 0 asks for it.
        init_words_left_ = 1 + ((value & 0x02) ? 0 : 1) + (value & 0x01);
        return;
    }
    if (value & 0x08) { // OCW3: choose what offset 0 reads back
        if (value & 0x02) read_isr_ = (value & 0x01) != 0;
        return;
    }
    // OCW2: 0x20 non-specific EOI (clears the highest-priority line in service),
    // 0x60 + n specific EOI for line n; rotations are treated as their EOI part.
    if ((value & 0x20) == 0) return;
    if (value & 0x40) {
        in_service_ &= uint8_t(~bit(value & 7));
        return;
    }
    for (int irq = 0; irq < 8; ++irq) {
        if (in_service_ & bit(irq)) {
            in_service_ &= uint8_t(~bit(irq));
            return;
        }
    }
}

} // namespace pc
