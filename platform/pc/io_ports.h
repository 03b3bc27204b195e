// The I/O port space of the virtual PC: one 8250 UART per COM port at 0x3F8, 0x2F8, 0x3E8 and
// 0x3E0, and the 8259 interrupt controller at 0x20 (end of interrupt) and 0x21 (mask). Ports
// nobody decodes read as 0xFF. Every read and write can be logged for tests.
//
// At each request of the program the machine calls service(): the lines move their bytes, the
// transmitters their frames, and a UART whose interrupt is asserted (received data or THR empty,
// as enabled), reaches its IRQ line (OUT2) and is not masked or still waiting for its end of
// interrupt makes the machine run the vector of its IRQ (8 + IRQ: 0Ch for IRQ 4, 0Bh for IRQ 3)
// through Interrupts::raise.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/pc/line.h"
#include "platform/pc/wait_set.h"

namespace pc {

class Machine;

struct PortAccess {
    bool write;
    uint16_t port;
    uint8_t value;
};

class IoPorts {
  public:
    explicit IoPorts(Machine& machine);
    ~IoPorts();

    uint8_t in(uint16_t port);
    void out(uint16_t port, uint8_t value);

    // Wire a COM port (1 to 4) to a line; the previous line is dropped.
    void attach(int com_port, std::unique_ptr<Line> line);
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
    void set_logging(bool on);
    const std::vector<PortAccess>& log() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace pc
