// The port space: four UARTs and the 8259, the port log, the lines, and the delivery of the
// UARTs' received-data interrupts through the vectors.
#include "platform/pc/io_ports.h"

#include <array>
#include <string>

#include "platform/pc.h"
#include "platform/pc/interrupts.h"
#include "platform/pc/machine.h"
#include "platform/pc/pic_8259.h"
#include "platform/pc/uart_8250.h"

namespace pc {

namespace {

struct ComPort {
    uint16_t base;
    int irq;
};
// COM4 sits at 0x3E0 on the machines this program was written for, not at the common 0x2E8.
constexpr std::array<ComPort, 4> com_ports{{{0x3F8, 4}, {0x2F8, 3}, {0x3E8, 4}, {0x3E0, 3}}};
constexpr int uart_registers = 8;
constexpr int port_blocks = 0x400 / uart_registers;

constexpr std::array<int8_t, port_blocks> uart_blocks() {
    std::array<int8_t, port_blocks> blocks{};
    for (auto& b : blocks) b = -1;
    for (size_t i = 0; i < com_ports.size(); ++i)
        blocks[com_ports[i].base / uart_registers] = int8_t(i);
    return blocks;
}
constexpr std::array<int8_t, port_blocks> uart_of_block = uart_blocks();

// Interrupts delivered in one service at most, so a line that never runs dry (or a handler
// that takes nothing) cannot keep a request from returning.
constexpr int max_interrupts_per_service = 4096;

} // namespace

struct IoPorts::Impl {
    explicit Impl(Machine& m) : machine(m) {}

    Machine& machine;
    Uart8250::Clock clock{[this] { return machine.now_ns(); }};
    std::array<Uart8250, 4> uarts{Uart8250(4, clock), Uart8250(3, clock), Uart8250(4, clock),
                                  Uart8250(3, clock)};
    std::array<std::unique_ptr<Line>, 4> lines;
    Pic8259 pic;
    bool logging = false;
    std::vector<PortAccess> log;
    LineMaker line_maker;
    std::array<std::string, 4> wired;
    bool servicing = false;
    // Bytes read out of any receive buffer or written into any transmit holding register: what
    // tells a handler that did its work from one that did nothing.
    uint64_t bytes_moved = 0;
    std::array<bool, 8> stalled{};
    std::array<uint64_t, 8> stalled_at{};

    // The UART decoding port, and the register offset in it; nullptr for none. Every base is a
    // multiple of 8, so the port's eight-register block finds it in one look.
    Uart8250* uart_at(uint16_t port, int& offset) {
        if (port >= port_blocks * uart_registers) return nullptr;
        const int8_t index = uart_of_block[port / uart_registers];
        if (index < 0) return nullptr;
        offset = port % uart_registers;
        return &uarts[size_t(index)];
    }

    // COM1 and COM3 share IRQ 4, COM2 and COM4 IRQ 3.
    bool irq_asserted(int irq) const {
        return irq == 4 ? uarts[0].interrupt_asserted() || uarts[2].interrupt_asserted()
                        : uarts[1].interrupt_asserted() || uarts[3].interrupt_asserted();
    }

    void deliver_interrupts() {
        if (!irq_asserted(3) && !irq_asserted(4)) {
            pic.set_request(3, false);
            pic.set_request(4, false);
            return;
        }
        for (int round = 0; round < max_interrupts_per_service; ++round) {
            bool raised = false;
            for (int irq : {3, 4}) { // IRQ 3 has the higher priority
                const bool asserted = irq_asserted(irq);
                pic.set_request(irq, asserted);
                if (!asserted || !pic.can_deliver(irq)) continue;
                const uint64_t before = bytes_moved;
                if (stalled[irq] && stalled_at[irq] == before) continue;
                pic.begin_service(irq);
                raise(irq);
                raised = true;
                // A handler that moved nothing (its ring is full, or nobody hooked the vector)
                // is not entered again until a byte has been moved some other way: raising it on
                // every request would keep an idle program from ever looking idle.
                stalled[irq] = bytes_moved == before;
                stalled_at[irq] = before;
                if (stalled[irq]) return;
            }
            if (!raised) return;
        }
    }

    void raise(int irq) { machine.interrupts().raise(uint8_t(8 + irq)); }
};

IoPorts::IoPorts(Machine& machine) : impl_(std::make_unique<Impl>(machine)) {}
IoPorts::~IoPorts() = default;

uint8_t IoPorts::in(uint16_t port) {
    uint8_t value = 0xFF;
    int offset = 0;
    if (Uart8250* uart = impl_->uart_at(port, offset)) {
        const uint64_t before = uart->bytes_read();
        value = uart->read(offset);
        impl_->bytes_moved += uart->bytes_read() - before;
        // A status read that finds nothing received is how a polling program waits, and so is one
        // that finds the transmitter still holding the last byte: that program waits to send.
        if (offset == uart_reg::line_status && !(value & lsr_bit::thr_empty))
            impl_->machine.note_send_wait();
        else if (offset == uart_reg::line_status && !(value & lsr_bit::data_ready))
            impl_->machine.note_idle_poll();
        else
            impl_->machine.note_activity();
    } else if (port == Pic8259::command_port || port == Pic8259::mask_port) {
        value = impl_->pic.read(port - Pic8259::command_port);
    }
    if (impl_->logging) impl_->log.push_back({false, port, value});
    return value;
}

void IoPorts::out(uint16_t port, uint8_t value) {
    if (impl_->logging) impl_->log.push_back({true, port, value});
    int offset = 0;
    if (Uart8250* uart = impl_->uart_at(port, offset)) {
        uart->write(offset, value);
        if (offset == uart_reg::data && !(uart->line_control() & lcr_bit::dlab))
            ++impl_->bytes_moved;
        // Writing the interrupt enable register makes the UART raise a waiting condition anew, as
        // drivers use to re-arm an interrupt they left pending.
        if (offset == uart_reg::interrupt_enable && !(uart->line_control() & lcr_bit::dlab))
            impl_->stalled[size_t(uart->irq())] = false;
        impl_->machine.note_activity();
    } else if (port == Pic8259::command_port || port == Pic8259::mask_port) {
        impl_->pic.write(port - Pic8259::command_port, value);
    }
}

void IoPorts::attach(int com_port, std::unique_ptr<Line> line) {
    if (com_port < 1 || com_port > 4) return;
    size_t i = size_t(com_port - 1);
    impl_->uarts[i].attach(nullptr);
    impl_->lines[i] = std::move(line);
    impl_->uarts[i].attach(impl_->lines[i].get());
}

Line* IoPorts::line(int com_port) {
    if (com_port < 1 || com_port > 4) return nullptr;
    return impl_->lines[size_t(com_port - 1)].get();
}

void IoPorts::service(int64_t now_ns) {
    // The handlers' own port requests come back here; one service at a time.
    if (impl_->servicing) return;
    impl_->servicing = true;
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{impl_->servicing};
    for (size_t i = 0; i < impl_->uarts.size(); ++i) {
        if (Line* line = impl_->lines[i].get()) {
            line->service(now_ns);
            const std::string notices = line->take_notices();
            if (!notices.empty()) impl_->machine.write_std(2, notices.data(), notices.size());
        }
        impl_->uarts[i].service(now_ns);
    }
    impl_->deliver_interrupts();
}

void IoPorts::add_wait(WaitSet& wait) {
    for (auto& line : impl_->lines) {
        if (line) line->add_wait(wait);
    }
    // A frame's end may empty THR, raise its interrupt or set transmitter empty.
    for (const Uart8250& uart : impl_->uarts) wait.frame_ends_at(uart.frame_end_ns());
}

void IoPorts::hand_over_waiting_bytes() {
    for (Uart8250& uart : impl_->uarts) uart.hand_over_waiting_byte();
}

void IoPorts::set_line_maker(LineMaker maker) {
    impl_->line_maker = std::move(maker);
}

bool IoPorts::wire(int com_port, const std::string& where, std::function<int64_t()> clock,
                   std::string& error) {
    if (com_port < 1 || com_port > 4) {
        error = "COM" + std::to_string(com_port) + " does not exist";
        return false;
    }
    impl_->wired[size_t(com_port - 1)] = where;
    if (!impl_->line_maker) return true;
    std::unique_ptr<Line> line = impl_->line_maker(where, std::move(clock), error);
    if (!line) return false;
    attach(com_port, std::move(line));
    return true;
}

const char* IoPorts::wired(int com_port) const {
    if (com_port < 1 || com_port > 4) return "";
    return impl_->wired[size_t(com_port - 1)].c_str();
}

void IoPorts::set_logging(bool on) {
    impl_->logging = on;
}
const std::vector<PortAccess>& IoPorts::log() const {
    return impl_->log;
}

// ---- The program's requests -------------------------------------------------------------------

uint8_t port_in(uint16_t port) {
    Machine& m = Machine::current();
    m.request();
    return m.io().in(port);
}

void port_out(uint16_t port, uint8_t value) {
    Machine& m = Machine::current();
    m.request();
    m.io().out(port, value);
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
