// The I/O port space of the virtual PC: one 8250 UART per COM port at 0x3F8, 0x2F8, 0x3E8 and
// 0x3E0, and the 8259 interrupt controller at 0x20 (end of interrupt) and 0x21 (mask). Ports
// nobody decodes read as 0xFF. Every read and write can be logged for tests.
//
// At each request of the program the machine calls service(): the lines move their bytes, the
// transmitters their frames, and a UART whose interrupt is asserted (received data or THR empty,
// as enabled), reaches its IRQ line (OUT2) and is not masked or still waiting for its end of
// interrupt makes the machine run the vector of its IRQ (8 + IRQ: 0Ch for IRQ 4, 0Bh for IRQ 3)
// through Interrupts::raise.
//
// A receive handler makes four port requests for every byte, so in() and out() are inline: a
// port's UART is found in one look at a table of the eight-register blocks.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/pc/line.h"
#include "platform/pc/machine.h"
#include "platform/pc/pic_8259.h"
#include "platform/pc/uart_8250.h"
#include "platform/pc/wait_set.h"

namespace pc {

namespace com_decoding {

struct ComPort {
    uint16_t base;
    int irq;
};
// COM4 sits at 0x3E0 on the machines this program was written for, not at the common 0x2E8.
inline constexpr std::array<ComPort, 4> com_ports{{{0x3F8, 4}, {0x2F8, 3}, {0x3E8, 4}, {0x3E0, 3}}};
inline constexpr int uart_registers = 8;
inline constexpr int port_blocks = 0x400 / uart_registers;

// For every eight-register block of the port space below 0x400: the UART there, or -1.
constexpr std::array<int8_t, port_blocks> uart_blocks() {
    std::array<int8_t, port_blocks> blocks{};
    for (auto& b : blocks) b = -1;
    for (size_t i = 0; i < com_ports.size(); ++i)
        blocks[com_ports[i].base / uart_registers] = int8_t(i);
    return blocks;
}
inline constexpr std::array<int8_t, port_blocks> uart_of_block = uart_blocks();

} // namespace com_decoding

struct PortAccess {
    bool write;
    uint16_t port;
    uint8_t value;
};

class IoPorts {
  public:
    explicit IoPorts(Machine& machine);
    ~IoPorts();

    [[gnu::always_inline]] uint8_t in(uint16_t port) {
        int offset = 0;
        Uart8250* uart = uart_at(port, offset);
        if (uart == nullptr || logging_) return in_elsewhere(port);
        if (offset == uart_reg::data) {
            if (uart->holds_received()) {
                machine_.note_activity();
                ++bytes_moved_;
                return uart->take_received();
            }
        } else if (offset == uart_reg::line_status) {
            return in_line_status(*uart);
        }
        return in_uart(*uart, offset);
    }

    [[gnu::always_inline]] void out(uint16_t port, uint8_t value) {
        int offset = 0;
        Uart8250* uart = uart_at(port, offset);
        if (uart == nullptr && port == Pic8259::command_port && !logging_) {
            pic_.write(0, value); // the end of interrupt of every receive handler
            return;
        }
        if (uart == nullptr || logging_ || offset == uart_reg::interrupt_enable) {
            out_elsewhere(port, value);
            return;
        }
        if (offset == uart_reg::data && !(uart->line_control() & lcr_bit::dlab)) ++bytes_moved_;
        machine_.note_activity();
        uart->write(offset, value);
    }

    // Wire a COM port (1 to 4) to a line; the previous line is dropped.
    void attach(int com_port, std::unique_ptr<Line> line);
    // Unwire a COM port and hand its line back (nullptr for none).
    std::unique_ptr<Line> detach(int com_port);
    Line* line(int com_port);

    // Run what is due: line I/O, the transmitters' frames and the UARTs' interrupts.
    void service(int64_t now_ns);
    // The lines' descriptors and timers, and the end of every frame on the wire.
    void add_wait(WaitSet& wait);
    // The program ends: every byte still waiting in a transmit holding register goes to its line
    // now, so nothing it wrote is lost and nothing waits for the wire.
    void hand_over_waiting_bytes();

    // What builds the lines wire_com_port asks for (none: the attached lines stay, as the
    // headless harness keeps its scripted lines unless a test gives it a maker).
    void set_line_maker(LineMaker maker);
    // Wire a COM port to the line where names, built by the line maker with the clock given;
    // false with error set when the port does not exist or the line cannot be made.
    bool wire(int com_port, const std::string& where, std::function<int64_t()> clock,
              std::string& error);
    // What was last asked for each COM port.
    const char* wired(int com_port) const; // "" when never asked

    // The log of port accesses, off until a test turns it on.
    void set_logging(bool on) { logging_ = on; }
    const std::vector<PortAccess>& log() const;

  private:
    // The UART decoding port, and the register offset in it; nullptr for none. Every base is a
    // multiple of 8, so the port's eight-register block finds it in one look.
    Uart8250* uart_at(uint16_t port, int& offset) {
        using namespace com_decoding;
        if (port >= port_blocks * uart_registers) return nullptr;
        const int8_t index = uart_of_block[port / uart_registers];
        if (index < 0) return nullptr;
        offset = port % uart_registers;
        return &uarts_[size_t(index)];
    }

    // in() and out() for everything but a UART's common registers with the log off.
    [[gnu::noinline]] uint8_t in_elsewhere(uint16_t port);
    [[gnu::noinline]] uint8_t in_uart(Uart8250& uart, int offset);
    // The line status, read for every received byte (inline where the caller is flattened, as the
    // receive handlers are).
    uint8_t in_line_status(Uart8250& uart);
    // Notes what a line status shows: the program waiting (nothing received, or THR still full),
    // or activity. Inline in the two reads above.
    [[gnu::always_inline]] inline uint8_t waiting_line_status(uint8_t value);
    [[gnu::noinline]] void out_elsewhere(uint16_t port, uint8_t value);
    void deliver_interrupts();
    template <int irq>
    bool deliver_irq(uint64_t& moved, bool& raised);

    // Bytes read out of any receive buffer or written into any transmit holding register: what
    // tells a handler that did its work from one that did nothing.
    uint64_t bytes_moved() const { return bytes_moved_; }

    Machine& machine_;
    // The machine's, read when a transmitter has to know the time; each UART's clock is made in
    // place (a copy of one would cost a call through the function's manager for every UART, at
    // every restart of the machine).
    Uart8250::Clock machine_clock() {
        return [this] { return machine_.now_ns(); };
    }
    std::array<Uart8250, 4> uarts_{Uart8250(4, machine_clock()), Uart8250(3, machine_clock()),
                                   Uart8250(4, machine_clock()), Uart8250(3, machine_clock())};
    Pic8259 pic_;
    bool logging_ = false;
    uint64_t bytes_moved_ = 0; // see bytes_moved()
    // An IRQ whose handler moved nothing, and how many bytes had been moved when it did.
    std::array<bool, 8> stalled_{};
    std::array<uint64_t, 8> stalled_at_{};

    // Held in place rather than behind a pointer: a harness makes the machine again for every
    // short run, and would allocate it each time.
    struct Impl {
        std::array<std::unique_ptr<Line>, 4> lines;
        std::vector<PortAccess> log;
        LineMaker line_maker;
        std::array<std::string, 4> wired;
        bool servicing = false;
    };
    Impl impl_;
};

} // namespace pc
