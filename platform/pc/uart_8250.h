// The 8250 UART register model of one COM port.
//
// Registers by offset from the base: 0 receive buffer / transmit holding (divisor latch low
// while line control bit 7 is set), 1 interrupt enable (divisor latch high), 2 interrupt
// identification, 3 line control, 4 modem control, 5 line status, 6 modem status, 7 scratch.
//
// The receive buffer holds one byte. The UART takes the next byte from its line only once the
// program has read the last one, the way hardware flow control holds a sender back, so nothing
// is ever overrun: the line keeps the rest.
//
// The transmitter keeps time like the chip, on the machine's clock. A byte written to the transmit
// holding register (THR) moves to the shift register as soon as that is free, and the line receives
// it at that moment; line status bit 5 (THR empty) is set once the shift register has taken it,
// bit 6 (transmitter empty) once its frame has been sent. A frame is a start bit, the data bits,
// the parity bit if any and the stop bits, at 115200 / divisor bit/s; a byte waiting in THR goes
// on the wire the moment the frame before it ends. So a program that waits for THR empty sends no
// faster than its line, and with THR and the shift register both free two bytes can be written at
// once. A divisor of 0 (never programmed) sends at once. A line that is not ready (a full network
// or tty queue) holds the byte in THR until it is. The end of the frame on the wire is a deadline
// for the idle machine (frame_end_ns), so a program spinning on the line status sleeps until then.
//
// Speed and frame reach the line (Line::set_format) whenever the divisor latch is closed with a
// format different from the last one given; DTR and RTS reach it whenever they change. The
// interrupt output is the OR of the enabled conditions (received data, transmit holding empty),
// gated by OUT2 as on a PC's serial card; the machine routes it to the 8259.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>

#include "platform/pc/line.h"
#include "platform/pc/wait_set.h"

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

namespace ier_bit {
inline constexpr uint8_t received_data = 0x01;
inline constexpr uint8_t thr_empty = 0x02;
inline constexpr uint8_t line_status = 0x04;
inline constexpr uint8_t modem_status = 0x08;
inline constexpr uint8_t all = 0x0F; // the 8250 has no more
} // namespace ier_bit

namespace lcr_bit {
inline constexpr uint8_t word_length = 0x03; // 5 + this many data bits
inline constexpr uint8_t two_stop_bits = 0x04;
inline constexpr uint8_t parity_enable = 0x08;
inline constexpr uint8_t parity_field = 0x38; // enable, even select, stick
inline constexpr uint8_t dlab = 0x80;         // the divisor latch in place of data and IER
} // namespace lcr_bit

namespace mcr_bit {
inline constexpr uint8_t dtr = 0x01;
inline constexpr uint8_t rts = 0x02;
inline constexpr uint8_t out1 = 0x04;
inline constexpr uint8_t out2 = 0x08;
inline constexpr uint8_t loopback = 0x10;
inline constexpr uint8_t all = 0x1F;
} // namespace mcr_bit

namespace msr_bit {
inline constexpr uint8_t delta_cts = 0x01;
inline constexpr uint8_t delta_dsr = 0x02;
inline constexpr uint8_t ring_ended = 0x04; // trailing edge of RI
inline constexpr uint8_t delta_dcd = 0x08;
inline constexpr uint8_t cts = 0x10;
inline constexpr uint8_t dsr = 0x20;
inline constexpr uint8_t ri = 0x40;
inline constexpr uint8_t dcd = 0x80;
inline constexpr uint8_t inputs = 0xF0;
} // namespace msr_bit

// The reference clock divided by the divisor latch gives the speed (1.8432 MHz / 16).
inline constexpr unsigned uart_reference_hz = 115200;

// The frame that line control and the divisor describe.
LineFormat line_format_of(uint16_t divisor, uint8_t line_control);
// How long that frame takes on the wire; 0 for divisor 0.
int64_t frame_ns_of(uint16_t divisor, uint8_t line_control);

class Uart8250 {
  public:
    using Clock = std::function<int64_t()>;
    // clock: the machine's, read when the transmitter has to know the time.
    Uart8250(int irq, Clock clock) : irq_(irq), clock_(std::move(clock)) {}

    // The line the port is wired to; nullptr for none. The UART does not own it.
    void attach(Line* line);
    Line* line() const { return line_; }

    // A receive handler reads the receive buffer for every byte, and on COM1 and COM2 writes
    // modem control again with what it holds: both stay inline.
    uint8_t read(int offset) {
        if (offset == uart_reg::data && holds_received()) return take_received();
        if (offset == uart_reg::line_status && transmitter_idle()) {
            fetch_received();
            return line_status_bits();
        }
        return read_register(offset);
    }
    void write(int offset, uint8_t value) {
        // The same modem control again, once the line has been told it: nothing changes.
        if (offset == uart_reg::modem_control && (value & mcr_bit::all) == mcr_ &&
            (control_given_ || line_ == nullptr))
            return;
        write_register(offset, value);
    }
    // A received byte waits to be read from the receive buffer (the divisor latch is not there).
    bool holds_received() const { return rbr_full_ && !(lcr_ & lcr_bit::dlab); }
    // Reads it out; the next one comes in from the line at once.
    uint8_t take_received() {
        const uint8_t byte = rbr_;
        rbr_full_ = false;
        ++bytes_read_;
        fetch_from_line();
        return byte;
    }

    // Move bytes: take the next received byte when the receive buffer is free, and hand a
    // waiting transmit byte to the shift register and the line once both are ready. Called at
    // every request with the machine's time, so the common case (nothing to do) stays inline.
    void service(int64_t now_ns) {
        if (!rbr_full_) fetch_received();
        if (thr_full_ || shifting_) run_transmitter(now_ns);
    }
    // When the frame now on the wire ends; WaitSet::never while the shift register is empty.
    int64_t frame_end_ns() const { return shifting_ ? frame_end_ns_ : WaitSet::never; }
    // The program ends: a byte still waiting in THR goes to its line now, whatever the clock.
    void hand_over_waiting_byte();

    int irq() const { return irq_; }
    // The interrupt output after the OUT2 gate.
    bool interrupt_asserted() const {
        if (!(mcr_ & mcr_bit::out2)) return false;
        if ((ier_ & ier_bit::received_data) && rbr_full_) return true;
        return (ier_ & ier_bit::thr_empty) && thre_pending_;
    }
    // How many bytes the program has read out of the receive buffer so far.
    uint64_t bytes_read() const { return bytes_read_; }

    bool data_ready() const { return rbr_full_; }
    // A byte waits in the transmit holding register.
    bool holds_transmit_byte() const { return thr_full_; }
    uint8_t interrupt_enable() const { return ier_; }
    uint8_t line_control() const { return lcr_; }
    uint8_t modem_control() const { return mcr_; }
    uint16_t divisor() const { return divisor_; }

  private:
    // Nothing in THR or on the wire: the time does not matter to the line status.
    bool transmitter_idle() const { return !thr_full_ && !shifting_; }
    // The line status register as the receive buffer and the transmitter stand now.
    uint8_t line_status_bits() const {
        uint8_t lsr = 0;
        if (rbr_full_) lsr |= lsr_bit::data_ready;
        if (!thr_full_) lsr |= lsr_bit::thr_empty;
        if (!thr_full_ && !shifting_) lsr |= lsr_bit::transmitter_empty;
        return lsr;
    }
    [[gnu::noinline]] uint8_t read_register(int offset);
    [[gnu::noinline]] void write_register(int offset, uint8_t value);
    // Fill the free receive buffer from the loopback or the line.
    void fetch_received() {
        if (!rbr_full_) fetch_from_line();
    }
    // Fills the free receive buffer: from the line's block without a call in the common case.
    [[gnu::always_inline]] void fetch_from_line() {
        if ((mcr_ & mcr_bit::loopback) || line_ == nullptr) return fetch_elsewhere();
        const int byte = line_->take_next();
        if (byte < 0) return;
        rbr_ = uint8_t(byte);
        rbr_full_ = true;
    }
    // From the loopback; nothing without a line.
    [[gnu::noinline]] void fetch_elsewhere();
    // The shift register's frame ends when its time has come; then THR's byte moves in.
    void run_transmitter(int64_t now_ns);
    // THR's byte to the line (or the loopback receiver); false when that cannot take it yet.
    bool give_to_line();
    void apply_format();
    uint8_t interrupt_identification();
    uint8_t modem_status_now() const;

    int irq_;
    Clock clock_;
    Line* line_ = nullptr;

    uint8_t rbr_ = 0;
    bool rbr_full_ = false;
    uint8_t thr_ = 0;
    bool thr_full_ = false;
    // The transmit-empty interrupt, until IIR reports it or THR is written.
    bool thre_pending_ = false;
    int64_t thr_written_ns_ = 0;
    bool held_by_line_ = false; // the line could not take THR's byte at the last look
    bool shifting_ = false;     // a frame is on the wire
    // When the last frame given to the wire ends (or ended).
    int64_t frame_end_ns_ = std::numeric_limits<int64_t>::min();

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
