// The port space: four UARTs and the 8259, the port log, the lines, and the delivery of the
// UARTs' received-data interrupts through the vectors.
#include "platform/pc/io_ports.h"

#include <array>
#include <string>

#include "platform/pc.h"
#include "platform/pc/interrupts.h"
#include "platform/pc/machine.h"
#include "platform/pc/request.h"

namespace pc {

namespace {

// Interrupts delivered in one service at most, so a line that never runs dry (or a handler
// that takes nothing) cannot keep a request from returning.
constexpr int max_interrupts_per_service = 4096;

} // namespace

inline uint8_t IoPorts::waiting_line_status(uint8_t value) {
    // A status read that finds nothing received is how a polling program waits, and so is one
    // that finds the transmitter still holding the last byte: that program waits to send.
    if (!(value & lsr_bit::thr_empty))
        machine_.note_send_wait();
    else if (!(value & lsr_bit::data_ready))
        machine_.note_idle_poll();
    else
        machine_.note_activity();
    return value;
}

uint8_t IoPorts::in_uart(Uart8250& uart, int offset) {
    const uint64_t read_before = uart.bytes_read();
    const uint8_t value = uart.read(offset);
    bytes_moved_ += uart.bytes_read() - read_before;
    if (offset == uart_reg::line_status) return waiting_line_status(value);
    machine_.note_activity();
    return value;
}

uint8_t IoPorts::in_line_status(Uart8250& uart) {
    return waiting_line_status(uart.read(uart_reg::line_status));
}

uint8_t IoPorts::in_elsewhere(uint16_t port) {
    uint8_t value = 0xFF;
    int offset = 0;
    if (Uart8250* uart = uart_at(port, offset)) {
        value = in_uart(*uart, offset);
    } else if (port == Pic8259::command_port || port == Pic8259::mask_port) {
        value = pic_.read(port - Pic8259::command_port);
    }
    if (logging_) impl_.log.push_back({false, port, value});
    return value;
}

void IoPorts::out_elsewhere(uint16_t port, uint8_t value) {
    if (logging_) impl_.log.push_back({true, port, value});
    int offset = 0;
    if (Uart8250* uart = uart_at(port, offset)) {
        uart->write(offset, value);
        if (offset == uart_reg::data && !(uart->line_control() & lcr_bit::dlab)) ++bytes_moved_;
        // Writing the interrupt enable register makes the UART raise a waiting condition anew, as
        // drivers use to re-arm an interrupt they left pending.
        if (offset == uart_reg::interrupt_enable && !(uart->line_control() & lcr_bit::dlab))
            stalled_[size_t(uart->irq())] = false;
        machine_.note_activity();
    } else if (port == Pic8259::command_port || port == Pic8259::mask_port) {
        pic_.write(port - Pic8259::command_port, value);
    }
}

// One IRQ line's turn in a round of delivery: false when its handler moved nothing, which ends
// the delivery. A constant line, so its UARTs, bits and vector fold in.
template <int irq>
bool IoPorts::deliver_irq(uint64_t& moved, bool& raised) {
    // COM1 and COM3 share IRQ 4, COM2 and COM4 IRQ 3.
    constexpr size_t first = irq == 4 ? 0 : 1;
    const bool asserted =
        uarts_[first].interrupt_asserted() || uarts_[first + 2].interrupt_asserted();
    pic_.set_request(irq, asserted);
    if (!asserted || !pic_.can_deliver(irq)) return true;
    if (stalled_[irq] && stalled_at_[irq] == moved) return true;
    pic_.begin_service(irq);
    machine_.interrupts().raise(uint8_t(8 + irq));
    raised = true;
    // A handler that moved nothing (its ring is full, or nobody hooked the vector) is not entered
    // again until a byte has been moved some other way: raising it on every request would keep
    // an idle program from ever looking idle.
    const uint64_t after = bytes_moved();
    stalled_[irq] = after == moved;
    stalled_at_[irq] = moved;
    moved = after;
    return !stalled_[irq];
}

void IoPorts::deliver_interrupts() {
    // Only the handlers move bytes while this runs, so the count is carried along.
    uint64_t moved = bytes_moved();
    for (int round = 0; round < max_interrupts_per_service; ++round) {
        bool raised = false;
        // IRQ 3 has the higher priority.
        if (!deliver_irq<3>(moved, raised) || !deliver_irq<4>(moved, raised) || !raised) return;
    }
}

IoPorts::IoPorts(Machine& machine) : machine_(machine) {}
IoPorts::~IoPorts() = default;

void IoPorts::attach(int com_port, std::unique_ptr<Line> line) {
    if (com_port < 1 || com_port > 4) return;
    size_t i = size_t(com_port - 1);
    uarts_[i].attach(nullptr);
    impl_.lines[i] = std::move(line);
    uarts_[i].attach(impl_.lines[i].get());
}

std::unique_ptr<Line> IoPorts::detach(int com_port) {
    if (com_port < 1 || com_port > 4) return nullptr;
    size_t i = size_t(com_port - 1);
    uarts_[i].attach(nullptr);
    return std::move(impl_.lines[i]);
}

Line* IoPorts::line(int com_port) {
    if (com_port < 1 || com_port > 4) return nullptr;
    return impl_.lines[size_t(com_port - 1)].get();
}

void IoPorts::service(int64_t now_ns) {
    // The handlers' own port requests come back here; one service at a time.
    if (impl_.servicing) return;
    impl_.servicing = true;
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{impl_.servicing};
    for (size_t i = 0; i < uarts_.size(); ++i) {
        if (Line* line = impl_.lines[i].get()) {
            line->service(now_ns);
            const std::string notices = line->take_notices();
            if (!notices.empty()) machine_.write_std(2, notices.data(), notices.size());
        }
        const bool holding = uarts_[i].holds_transmit_byte();
        uarts_[i].service(now_ns);
        // THR emptied by a frame's end (or a line ready again) is what a program waiting to send
        // waits for. A look taken late, just before the machine would put that program to sleep,
        // may find the frame over and the next one too: the program must poll again and find THR
        // empty, for with nothing left on the wire its sleep would have nothing to end it.
        if (holding && !uarts_[i].holds_transmit_byte()) machine_.note_activity();
    }
    deliver_interrupts();
}

void IoPorts::add_wait(WaitSet& wait) {
    for (auto& line : impl_.lines) {
        if (line) line->add_wait(wait);
    }
    // A frame's end may empty THR, raise its interrupt or set transmitter empty.
    for (const Uart8250& uart : uarts_) wait.frame_ends_at(uart.frame_end_ns());
}

void IoPorts::hand_over_waiting_bytes() {
    for (Uart8250& uart : uarts_) uart.hand_over_waiting_byte();
}

void IoPorts::set_line_maker(LineMaker maker) {
    impl_.line_maker = std::move(maker);
}

bool IoPorts::wire(int com_port, const std::string& where, std::function<int64_t()> clock,
                   std::string& error) {
    if (com_port < 1 || com_port > 4) {
        error = "COM" + std::to_string(com_port) + " does not exist";
        return false;
    }
    impl_.wired[size_t(com_port - 1)] = where;
    if (!impl_.line_maker) return true;
    std::unique_ptr<Line> line = impl_.line_maker(where, std::move(clock), error);
    if (!line) return false;
    attach(com_port, std::move(line));
    return true;
}

const char* IoPorts::wired(int com_port) const {
    if (com_port < 1 || com_port > 4) return "";
    return impl_.wired[size_t(com_port - 1)].c_str();
}

const std::vector<PortAccess>& IoPorts::log() const {
    return impl_.log;
}

// ---- The program's requests -------------------------------------------------------------------

namespace {

// A receive handler makes four port requests for every byte: these stay inline in them, so the
// port's decoding folds away where the port is a constant.
[[gnu::always_inline]] inline uint8_t in_port(Machine& m, uint16_t port) {
    return m.io().in(port);
}

[[gnu::always_inline]] inline void out_port(Machine& m, uint16_t port, uint8_t value) {
    m.io().out(port, value);
}

} // namespace

uint8_t port_in(uint16_t port) {
    return request<in_port>(port);
}

void port_out(uint16_t port, uint8_t value) {
    request<out_port>(port, value);
}

const char* wire_com_port(int com_port, const char* where) {
    static std::string error;
    Machine& m = Machine::current();
    return m.io().wire(
               com_port, where ? where : "MODEM", [&m] { return m.now_ns(); }, error)
               ? nullptr
               : error.c_str();
}

} // namespace pc
