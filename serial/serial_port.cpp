// The UART driver: set-up, the receive interrupt with its ring, polled reading and sending.
#include "serial/serial_port.h"

#include <algorithm>
#include <iterator>

#include "common/settings.h"
#include "platform/pc.h"

uint8_t rx_ring[rx_ring_size];
int16_t rx_head = 0;
int16_t rx_tail = 0;

uint8_t divisor_low = 0;
uint8_t divisor_high = 0;
uint8_t line_control = 0;

void reset_serial_port_state() {
    std::fill(std::begin(rx_ring), std::end(rx_ring), uint8_t{0});
    rx_head = 0;
    rx_tail = 0;
    divisor_low = 0;
    divisor_high = 0;
    line_control = 0;
}

namespace {

// The register offsets of the 8250 and the ports of the 8259.
constexpr uint16_t reg_data = 0;
constexpr uint16_t reg_interrupt_enable = 1;
constexpr uint16_t reg_line_control = 3;
constexpr uint16_t reg_modem_control = 4;
constexpr uint16_t reg_line_status = 5;
constexpr uint16_t reg_modem_status = 6;
constexpr uint16_t pic_command = 0x20;
constexpr uint16_t pic_mask = 0x21;
constexpr uint8_t end_of_interrupt = 0x20;

constexpr uint8_t lsr_data_ready = 0x01;
constexpr uint8_t lsr_thr_empty = 0x20;
constexpr uint8_t divisor_latch_access = 0x80;
constexpr uint8_t modem_control_on = 0x0B; // DTR, RTS, and OUT2 to reach the IRQ line
constexpr uint8_t receive_interrupt_only = 0x01;
constexpr unsigned rx_stack_bytes = 1000;

// The members of each per-port family differ only in these points.
struct SerialPortInfo {
    uint16_t base;
    uint8_t vector;
    uint8_t mask_bit;
    bool refreshes_modem_control; // COM1 and COM2 write modem control again on every send and
                                  // interrupt
};
// COM4 at 0x3E0, as on the machines this driver was written for (not the common 0x2E8).
constexpr SerialPortInfo serial_ports[4] = {
    {0x3F8, 0x0C, 0x10, true},
    {0x2F8, 0x0B, 0x08, true},
    {0x3E8, 0x0C, 0x10, false},
    {0x3E0, 0x0B, 0x08, false},
};

struct Divisor {
    uint8_t low;
    uint8_t high;
};
// By baud_code 2 (300 bits per second) to 9 (38400).
constexpr Divisor divisors[8] = {
    {0x80, 0x01}, {0xC0, 0x00}, {0x60, 0x00}, {0x30, 0x00},
    {0x18, 0x00}, {0x0C, 0x00}, {0x06, 0x00}, {0x03, 0x00},
};
constexpr int lowest_baud_code = 2;

const SerialPortInfo& chosen_port() {
    int index = settings.com_port - 1;
    if (index < 0 || index > 3) index = 0; // the command line admits only COM1 to COM4
    return serial_ports[index];
}

void ring_store(uint8_t byte) {
    if (rx_head >= rx_ring_size) rx_head = 0;
    rx_ring[rx_head] = byte;
    ++rx_head;
}

// One handler per port, each with its own port's addresses as constants. It runs for every
// received byte, so its four port requests are compiled into it whole, slow paths aside.
template <int Index>
[[gnu::flatten]] void serial_rx_interrupt() {
    constexpr SerialPortInfo port = serial_ports[Index];
    // With the ring full the byte stays in the UART, which holds the line back until the
    // program has read; nothing is overwritten.
    if (!serial_ring_full() &&
        (pc::port_in(uint16_t(port.base + reg_line_status)) & lsr_data_ready))
        ring_store(pc::port_in(uint16_t(port.base + reg_data)));
    if (port.refreshes_modem_control)
        pc::port_out(uint16_t(port.base + reg_modem_control), modem_control_on);
    pc::port_out(pic_command, end_of_interrupt);
}
constexpr pc::InterruptHandler rx_handlers[4] = {serial_rx_interrupt<0>, serial_rx_interrupt<1>,
                                                 serial_rx_interrupt<2>, serial_rx_interrupt<3>};

void pic_enable_irq(uint8_t mask_bit) {
    pc::port_out(pic_mask, uint8_t(pc::port_in(pic_mask) & ~mask_bit));
}

void pic_disable_irq(uint8_t mask_bit) {
    pc::port_out(pic_mask, uint8_t(pc::port_in(pic_mask) | mask_bit));
}

void serial_port_setup(int index) {
    const SerialPortInfo& port = serial_ports[index];
    pc::port_out(uint16_t(port.base + reg_line_control), divisor_latch_access);
    pc::port_out(uint16_t(port.base + reg_data), divisor_low);
    pc::port_out(uint16_t(port.base + reg_interrupt_enable), divisor_high);
    pc::port_out(uint16_t(port.base + reg_line_control), line_control);
    uint8_t lcr = pc::port_in(uint16_t(port.base + reg_line_control));
    pc::port_out(uint16_t(port.base + reg_line_control), uint8_t(lcr & 0x7F));
    (void)pc::port_in(uint16_t(port.base + reg_data));
    pc::port_out(uint16_t(port.base + reg_modem_control), modem_control_on);
    (void)pc::port_in(uint16_t(port.base + reg_modem_status));
    (void)pc::port_in(uint16_t(port.base + reg_line_status));
    if (settings.noint) return;
    pc::hook_interrupt(rx_handlers[index], rx_stack_bytes, port.vector);
    pc::port_out(uint16_t(port.base + reg_interrupt_enable), receive_interrupt_only);
    pic_enable_irq(port.mask_bit);
}

void serial_port_send(const SerialPortInfo& port, uint8_t byte) {
    if (port.refreshes_modem_control)
        pc::port_out(uint16_t(port.base + reg_modem_control), modem_control_on);
    while (!(pc::port_in(uint16_t(port.base + reg_line_status)) & lsr_thr_empty)) {
    }
    pc::port_out(uint16_t(port.base + reg_data), byte);
}

} // namespace

void serial_open() {
    for (const auto& port : serial_ports)
        pc::port_out(uint16_t(port.base + reg_interrupt_enable), 0);
    int code = settings.baud_code - lowest_baud_code;
    if (code < 0 || code > 7) code = 2; // the command line admits only codes 2 to 9
    divisor_low = divisors[code].low;
    divisor_high = divisors[code].high;
    line_control = uint8_t(settings.data_bits + 4 + 8 * settings.parity);
    int index = settings.com_port - 1;
    if (index < 0 || index > 3) index = 0;
    serial_port_setup(index);
    rx_tail = 0;
    rx_head = 0;
    while (serial_available()) (void)serial_read();
}

void serial_close() {
    const SerialPortInfo& port = chosen_port();
    pic_disable_irq(port.mask_bit);
    pc::unhook_interrupt(port.vector);
}

int16_t serial_available_asking() {
    const SerialPortInfo& port = chosen_port();
    if (settings.noint)
        return (pc::port_in(uint16_t(port.base + reg_line_status)) & lsr_data_ready) ? -1 : 0;
    // An empty ring: ask the UART, so the request lets the receive interrupt run.
    (void)pc::port_in(uint16_t(port.base + reg_line_status));
    return rx_head != rx_tail ? -1 : 0;
}

int16_t serial_read_waiting() {
    while (!serial_available()) {
    }
    if (settings.noint) return pc::port_in(uint16_t(chosen_port().base + reg_data));
    return serial_take_from_ring();
}

void serial_rearm_receive() {
    // The handler left the next byte in the UART while the ring was full. Enabling the receive
    // interrupt again raises it anew for that byte, so the handler takes it at the next request,
    // behind the others; reading the UART here instead would race with the handler.
    pc::port_out(uint16_t(chosen_port().base + reg_interrupt_enable), receive_interrupt_only);
}

void serial_send(int16_t ch) {
    serial_port_send(chosen_port(), uint8_t(ch & 0xFF));
}
