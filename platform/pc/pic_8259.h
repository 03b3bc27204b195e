// The 8259 interrupt controller as the program uses it: the mask register at 0x21 (a set bit
// masks that IRQ), the command port at 0x20 (end of interrupt), and an in-service bit per IRQ.
//
// A device raises its IRQ line; the machine asks can_deliver() and, when the line is neither
// masked nor already being served (nor blocked by a line of higher priority still in service),
// marks it in service and runs the vector. The handler's end of interrupt clears the bit again.
// The initialisation words (ICW1 to ICW4) are accepted and change nothing but the state machine
// that counts them, since the BIOS has already set the controller up.
#pragma once

#include <cstdint>

namespace pc {

class Pic8259 {
  public:
    static constexpr uint16_t command_port = 0x20;
    static constexpr uint16_t mask_port = 0x21;
    // As the BIOS leaves it: timer, keyboard, cascade and the fixed disk unmasked, the serial and
    // printer lines masked until a driver enables them.
    static constexpr uint8_t boot_mask = 0xB8;

    static constexpr uint8_t non_specific_eoi = 0x20;

    uint8_t read(int offset); // offset 0: IRR or ISR (OCW3), 1: the mask
    // Offset 0: ICW1, OCW2 (EOI), OCW3; 1: the mask or the ICWs. A handler sends the plain end of
    // interrupt for every byte: it clears the line of highest priority in service, the lowest
    // set bit, in one step.
    void write(int offset, uint8_t value) {
        if (offset == 0 && value == non_specific_eoi) {
            in_service_ &= uint8_t(in_service_ - 1);
            return;
        }
        write_register(offset, value);
    }

    // The IRQ lines as devices drive them (for the IRR read-back).
    void set_request(int irq, bool raised) {
        requests_ = raised ? uint8_t(requests_ | bit(irq)) : uint8_t(requests_ & ~bit(irq));
    }
    bool can_deliver(int irq) const {
        if (mask_ & bit(irq)) return false;
        // Fully nested mode: a line in service blocks itself and every line of lower priority.
        return (in_service_ & uint8_t((bit(irq) << 1) - 1)) == 0;
    }
    void begin_service(int irq) { in_service_ |= bit(irq); }

    uint8_t mask() const { return mask_; }
    uint8_t in_service() const { return in_service_; }

  private:
    void write_register(int offset, uint8_t value);
    static constexpr uint8_t bit(int irq) { return uint8_t(1u << (irq & 7)); }

    uint8_t mask_ = boot_mask;
    uint8_t in_service_ = 0;
    uint8_t requests_ = 0;
    bool read_isr_ = false;
    int init_words_left_ = 0; // ICWs still expected on the mask port
};

} // namespace pc
