// The 8250 UART register model of one COM port.
//
// Registers by offset from the base: 0 receive buffer / transmit holding (divisor latch low
// while line control bit 7 is set), 1 interrupt enable (divisor latch high), 2 interrupt
// identification, 3 line control, 4 modem control, 5 line status, 6 modem status, 7 scratch.
//
// The receive buffer holds one byte. The UART takes the next byte from its line only once the
// program has read the last one, the way hardware flow control holds a sender back, so nothing
// is ever overrun: the line keeps the rest. A byte written to the transmit holding register goes
// to the line at once when the line is ready, else it waits there (line status bit 5 clear).
//
// Speed and frame reach the line (Line::set_format) whenever the divisor latch is closed with a
// format different from the last one given; DTR and RTS reach it whenever they change. The
// interrupt output is the OR of the enabled conditions (received data, transmit holding empty),
// gated by OUT2 as on a PC's serial card; the machine routes it to the 8259.
#pragma once

#include <cstdint>

#include "platform/pc/line.h"

namespace pc {

namespace uart_reg {
inline constexpr int data = 0;
inline constexpr int interrupt_enable = 1;
inline constexpr int interrupt_id = 2;
inline constexpr int line_control = 3;
inline constexpr int modem_control = 4;
inline constexpr int line_status = 5;
inline constexpr int modem_status = 6;
inline constexpr int scratch = 7;
} // namespace uart_reg

namespace lsr_bit {
inline constexpr uint8_t data_ready = 0x01;
inline constexpr uint8_t thr_empty = 0x20;
inline constexpr uint8_t transmitter_empty = 0x40;
} // namespace lsr_bit

namespace mcr_bit {
inline constexpr uint8_t dtr = 0x01;
inline constexpr uint8_t rts = 0x02;
inline constexpr uint8_t out1 = 0x04;
inline constexpr uint8_t out2 = 0x08;
inline constexpr uint8_t loopback = 0x10;
} // namespace mcr_bit

// The reference clock divided by the divisor latch gives the speed (1.8432 MHz / 16).
inline constexpr unsigned uart_reference_hz = 115200;

// The frame that line control and the divisor describe.
LineFormat line_format_of(uint16_t divisor, uint8_t line_control);

class Uart8250 {
  public:
    explicit Uart8250(int irq) : irq_(irq) {}

    // The line the port is wired to; nullptr for none. The UART does not own it.
    void attach(Line* line);
    Line* line() const { return line_; }

    uint8_t read(int offset);
    void write(int offset, uint8_t value);

    // Move bytes: take the next received byte when the receive buffer is free, and hand a
    // waiting transmit byte to the line once it is ready. Called at every request, so the common
    // case (nothing to do) stays inline.
    void service() {
        if (!rbr_full_) fetch_received();
        if (thr_full_) push_transmit();
    }

    int irq() const { return irq_; }
    // The interrupt output after the OUT2 gate.
    bool interrupt_asserted() const {
        if (!(mcr_ & 0x08)) return false;
        if ((ier_ & 0x01) && rbr_full_) return true;
        return (ier_ & 0x02) && thre_pending_;
    }
    // How many bytes the program has read out of the receive buffer so far.
    uint64_t bytes_read() const { return bytes_read_; }

    bool data_ready() const { return rbr_full_; }
    uint8_t interrupt_enable() const { return ier_; }
    uint8_t line_control() const { return lcr_; }
    uint8_t modem_control() const { return mcr_; }
    uint16_t divisor() const { return divisor_; }

  private:
    void fetch_received();
    void push_transmit();
    void transmit(uint8_t byte);
    void apply_format();
    uint8_t interrupt_identification();
    uint8_t modem_status_now() const;

    int irq_;
    Line* line_ = nullptr;

    uint8_t rbr_ = 0;
    bool rbr_full_ = false;
    uint8_t thr_ = 0;
    bool thr_full_ = false;
    bool thre_pending_ =
        false; // the transmit-empty interrupt, until IIR reports it or THR is written

    uint8_t ier_ = 0;
    uint8_t lcr_ = 0;
    uint8_t mcr_ = 0;
    uint8_t scratch_ = 0;
    uint16_t divisor_ = 0;
    uint8_t last_msr_inputs_ = 0; // for the delta bits of the modem status register
    bool loop_byte_full_ = false; // loopback mode: the byte written comes back as received
    uint8_t loop_byte_ = 0;

    bool format_given_ = false;
    LineFormat given_format_{};
    bool control_given_ = false;
    bool given_dtr_ = false;
    bool given_rts_ = false;

    uint64_t bytes_read_ = 0;
};

} // namespace pc
