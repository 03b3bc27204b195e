// What a UART is wired to: the built-in modem, a serial device, or a scripted line in tests.
//
// The UART paces what it sends at the programmed speed and gives the line each byte at the moment
// the byte goes on the wire, so a line passes bytes on as they come and adds no pacing of its own;
// it holds the UART back (ready_to_send) only while it cannot take more.
//
// The UART takes the next received byte from its line only after the program has read the last
// one from the receive buffer, so a line holds back whatever the program has not taken yet (in
// its own buffer, in TCP, in the tty driver). Nothing received is ever dropped.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/pc/wait_set.h"

namespace pc {

struct LineFormat {
    unsigned baud = 1200; // from the divisor latch: 115200 / divisor
    int data_bits = 8;    // 5 to 8
    char parity = 'N';    // 'N', 'O', 'E', 'M' (mark) or 'S' (space)
    int stop_bits = 1;    // 1 or 2
};

// The bits of one character on the wire: the start bit, the data bits, the parity bit if any and
// the stop bits.
inline int frame_bits(const LineFormat& f) {
    return 1 + f.data_bits + (f.parity == 'N' ? 0 : 1) + f.stop_bits;
}

class Line {
  public:
    virtual ~Line() = default;

    // The next received byte, without taking it; -1 when none is waiting.
    virtual int peek_received() = 0;
    // The UART has taken the byte peek_received gave.
    virtual void take_received() = 0;
    // Both at once, as the UART does for every received byte: the next byte, taken; -1 when none
    // is waiting. Lines whose bytes stream in override it with one look at their buffer.
    virtual int receive() {
        const int byte = peek_received();
        if (byte >= 0) take_received();
        return byte;
    }
    // What the UART calls for every received byte: the next byte of the block the line has
    // handed over (see hand_over_block) without a call, else receive().
    int take_next() {
        if (block_next_ != block_end_) return *block_next_++;
        return receive();
    }
    // Whether the line can accept a byte now (the transmit holding register empties into it).
    virtual bool ready_to_send() { return true; }
    virtual void send(uint8_t byte) = 0;

    // The program reprogrammed the UART: speed and frame, or the modem-control outputs.
    virtual void set_format(const LineFormat&) {}
    virtual void set_modem_control(bool /*dtr*/, bool /*rts*/) {}
    // The modem-status inputs, bits 4 to 7 of the UART's modem status register: 0x10 CTS,
    // 0x20 DSR, 0x40 RI, 0x80 DCD. A line without such wires reads as CTS, DSR and DCD on.
    virtual uint8_t modem_status_inputs() { return 0x10 | 0x20 | 0x80; }

    // Let time pass: network I/O, a modem's dial and guard timers. now_ns is the machine's clock.
    virtual void service(int64_t /*now_ns*/) {}
    // What to wake an idle machine for.
    virtual void add_wait(WaitSet&) {}
    // Lines of text for the user about the line itself (a device that went away and came back),
    // each ending in LF, given once; the machine puts them on standard error, which the user reads
    // at the end.
    virtual std::string take_notices() { return {}; }

  protected:
    // A line that reads in blocks hands the UART the unread rest of its block, which stays
    // valid until the line hands over another (an empty one when it drops what it holds). The
    // line reads back what is left of it with block_left() and block_next().
    void hand_over_block(const uint8_t* begin, const uint8_t* end) {
        block_next_ = begin;
        block_end_ = end;
    }
    size_t block_left() const { return size_t(block_end_ - block_next_); }
    const uint8_t* block_next() const { return block_next_; }
    void skip_block_byte() {
        if (block_next_ != block_end_) ++block_next_;
    }

  private:
    const uint8_t* block_next_ = nullptr;
    const uint8_t* block_end_ = nullptr;
};

// Builds the line a COM port is wired to from the LINE: value; the clock is the machine's. The
// program's main gives the machine one; without one, wiring keeps whatever line is attached.
// nullptr with error set to a message naming the value and the reason.
using LineMaker = std::function<std::unique_ptr<Line>(
    const std::string& where, std::function<int64_t()> clock, std::string& error)>;

} // namespace pc
