#include "platform/pc/uart_8250.h"

#include <algorithm>

namespace pc {

namespace {

// Interrupt identification values (bit 0 clear: an interrupt is pending).
constexpr uint8_t iir_none = 0x01;
constexpr uint8_t iir_thr_empty = 0x02;
constexpr uint8_t iir_received_data = 0x04;

// Line-control parity field (bits 3 to 5) to the frame's parity: enable, even select, stick.
struct ParityCode {
    uint8_t bits;
    char parity;
};
constexpr ParityCode parity_codes[] = {
    {0x08, 'O'},
    {0x18, 'E'},
    {0x28, 'M'},
    {0x38, 'S'},
};

constexpr int64_t ns_per_s = 1'000'000'000;

} // namespace

LineFormat line_format_of(uint16_t divisor, uint8_t line_control) {
    LineFormat f;
    f.baud = divisor == 0 ? 0 : uart_reference_hz / divisor;
    f.data_bits = 5 + (line_control & lcr_bit::word_length);
    f.stop_bits = (line_control & lcr_bit::two_stop_bits) ? 2 : 1;
    f.parity = 'N';
    for (const auto& code : parity_codes) {
        if ((line_control & lcr_bit::parity_field) == code.bits) f.parity = code.parity;
    }
    return f;
}

int64_t frame_ns_of(uint16_t divisor, uint8_t line_control) {
    if (divisor == 0) return 0;
    // Rounded up, so a frame is never shorter than the wire makes it.
    const int64_t bits = frame_bits(line_format_of(divisor, line_control));
    const int64_t ns = bits * divisor * ns_per_s;
    return (ns + uart_reference_hz - 1) / uart_reference_hz;
}

void Uart8250::attach(Line* line) {
    line_ = line;
    format_given_ = false;
    control_given_ = false;
    if (line_ == nullptr) return;
    // A line wired after the program set the port up learns the state at once.
    if (divisor_ != 0 && !(lcr_ & lcr_bit::dlab)) apply_format();
    if (mcr_ != 0) write(uart_reg::modem_control, mcr_);
}

uint8_t Uart8250::read_register(int offset) {
    switch (offset & 7) {
    case uart_reg::data:
        if (lcr_ & lcr_bit::dlab) return uint8_t(divisor_ & 0xFF);
        fetch_received();
        if (rbr_full_) return take_received();
        return rbr_;
    case uart_reg::interrupt_enable:
        if (lcr_ & lcr_bit::dlab) return uint8_t(divisor_ >> 8);
        return ier_;
    case uart_reg::interrupt_id: fetch_received(); return interrupt_identification();
    case uart_reg::line_control: return lcr_;
    case uart_reg::modem_control: return mcr_;
    case uart_reg::line_status:
        fetch_received();
        if (thr_full_ || shifting_) run_transmitter(clock_());
        return line_status_bits();
    case uart_reg::modem_status: {
        uint8_t inputs = modem_status_now();
        uint8_t changed = inputs ^ last_msr_inputs_;
        // CTS, DSR and DCD report every change; RI only its trailing edge.
        uint8_t deltas = uint8_t((changed & (msr_bit::cts | msr_bit::dsr | msr_bit::dcd)) >> 4);
        if ((last_msr_inputs_ & msr_bit::ri) && !(inputs & msr_bit::ri))
            deltas |= msr_bit::ring_ended;
        last_msr_inputs_ = inputs;
        return uint8_t(inputs | deltas);
    }
    default: return scratch_;
    }
}

void Uart8250::write_register(int offset, uint8_t value) {
    switch (offset & 7) {
    case uart_reg::data:
        if (lcr_ & lcr_bit::dlab) {
            divisor_ = uint16_t((divisor_ & 0xFF00) | value);
            return;
        }
        // A byte written over a full THR replaces the one waiting, as on the chip.
        thr_ = value;
        thr_full_ = true;
        thre_pending_ = false;
        thr_written_ns_ = clock_();
        held_by_line_ = false;
        run_transmitter(thr_written_ns_);
        return;
    case uart_reg::interrupt_enable:
        if (lcr_ & lcr_bit::dlab) {
            divisor_ = uint16_t((divisor_ & 0x00FF) | (value << 8));
            return;
        }
        // Enabling the transmit interrupt with the register already empty raises it at once.
        if ((value & ier_bit::thr_empty) && !(ier_ & ier_bit::thr_empty) && !thr_full_)
            thre_pending_ = true;
        ier_ = value & ier_bit::all;
        return;
    case uart_reg::interrupt_id: return; // no FIFO on the 8250
    case uart_reg::line_control:
        lcr_ = value;
        if (!(lcr_ & lcr_bit::dlab)) apply_format();
        return;
    case uart_reg::modem_control: {
        mcr_ = value & mcr_bit::all;
        bool dtr = (mcr_ & mcr_bit::dtr) != 0;
        bool rts = (mcr_ & mcr_bit::rts) != 0;
        if (line_ && (!control_given_ || dtr != given_dtr_ || rts != given_rts_)) {
            line_->set_modem_control(dtr, rts);
            control_given_ = true;
            given_dtr_ = dtr;
            given_rts_ = rts;
        }
        return;
    }
    case uart_reg::line_status:
    case uart_reg::modem_status: return; // factory test registers: writes change nothing
    default: scratch_ = value; return;
    }
}

void Uart8250::fetch_elsewhere() {
    if (!(mcr_ & mcr_bit::loopback) || !loop_byte_full_) return;
    rbr_ = loop_byte_;
    loop_byte_full_ = false;
    rbr_full_ = true;
}

void Uart8250::run_transmitter(int64_t now_ns) {
    if (shifting_ && now_ns >= frame_end_ns_) shifting_ = false;
    if (!thr_full_ || shifting_) return;
    if (!give_to_line()) {
        held_by_line_ = true;
        return;
    }
    // The shift register took the byte when it was free and the byte was there; a byte waiting
    // behind a frame goes on the wire the moment that frame ends, however late this look is. A
    // byte the line held goes now.
    const int64_t start = held_by_line_ ? now_ns : std::max(thr_written_ns_, frame_end_ns_);
    held_by_line_ = false;
    frame_end_ns_ = start + frame_ns_of(divisor_, lcr_);
    shifting_ = frame_end_ns_ > now_ns;
    thr_full_ = false;
    if (ier_ & ier_bit::thr_empty) thre_pending_ = true;
    fetch_received();
}

bool Uart8250::give_to_line() {
    if (mcr_ & mcr_bit::loopback) {
        // The transmitter feeds the receiver; a byte not yet read back holds the next one.
        if (loop_byte_full_) return false;
        loop_byte_ = thr_;
        loop_byte_full_ = true;
    } else if (line_ != nullptr) {
        if (!line_->ready_to_send()) return false;
        line_->send(thr_);
    }
    // With nothing wired the byte leaves into the void, as from a card with no cable.
    return true;
}

void Uart8250::hand_over_waiting_byte() {
    if (!thr_full_) return;
    if (mcr_ & mcr_bit::loopback) {
        thr_full_ = false; // nobody is left to read it back
        return;
    }
    if (line_ != nullptr) line_->send(thr_);
    thr_full_ = false;
}

void Uart8250::apply_format() {
    if (line_ == nullptr || divisor_ == 0) return;
    LineFormat f = line_format_of(divisor_, lcr_);
    if (format_given_ && f.baud == given_format_.baud && f.data_bits == given_format_.data_bits &&
        f.parity == given_format_.parity && f.stop_bits == given_format_.stop_bits)
        return;
    line_->set_format(f);
    given_format_ = f;
    format_given_ = true;
}

uint8_t Uart8250::interrupt_identification() {
    if ((ier_ & ier_bit::received_data) && rbr_full_) return iir_received_data;
    if ((ier_ & ier_bit::thr_empty) && thre_pending_) {
        thre_pending_ = false; // reading the identification clears this source
        return iir_thr_empty;
    }
    return iir_none;
}

uint8_t Uart8250::modem_status_now() const {
    if (mcr_ & mcr_bit::loopback) {
        // RTS→CTS, DTR→DSR, OUT1→RI, OUT2→DCD.
        uint8_t m = 0;
        if (mcr_ & mcr_bit::rts) m |= msr_bit::cts;
        if (mcr_ & mcr_bit::dtr) m |= msr_bit::dsr;
        if (mcr_ & mcr_bit::out1) m |= msr_bit::ri;
        if (mcr_ & mcr_bit::out2) m |= msr_bit::dcd;
        return m;
    }
    if (line_ == nullptr) return 0;
    return uint8_t(line_->modem_status_inputs() & msr_bit::inputs);
}

} // namespace pc
