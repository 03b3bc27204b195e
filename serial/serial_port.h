// The UART driver: one COM port programmed register by register through the I/O ports, a receive
// interrupt that fills a 1000-byte ring (or, with NOINT, the receive register polled directly).
//
// serial_open silences the interrupts of all four ports, then programs the chosen one as the
// command line says: the divisor latch for the speed, the line format, DTR, RTS and OUT2 raised
// (OUT2 connects the UART to its IRQ line), and, unless NOINT, the receive handler hooked on the
// port's vector, the receive interrupt enabled and the IRQ unmasked at the 8259. From then on the
// handler moves each byte from the UART into the ring at the next request, and serial_read takes
// bytes from the ring in order. Nothing is ever lost: while the ring is full the handler leaves
// the byte in the UART, which holds the line back, and the read that makes room re-enables the
// interrupt so the byte follows. COM1 and COM2 write their modem-control register again on every
// send and every interrupt; COM3 and COM4 share the IRQ of COM1 and COM2.
#pragma once

#include <cstdint>

#include "common/settings.h"

inline constexpr int rx_ring_size = 1000;
extern uint8_t rx_ring[rx_ring_size];
extern int16_t rx_head; // where the receive handler stores next (0 to 1000)
extern int16_t rx_tail; // where serial_read takes next (0 to 1000)

// What serial_open writes into the UART: the divisor latch and the line format.
extern uint8_t divisor_low;
extern uint8_t divisor_high;
extern uint8_t line_control;

// Programs the chosen port and empties the ring and the UART of what the line held.
void serial_open();
// Masks the port's IRQ and puts its vector back; the modem-control lines stay up, so the call is
// not dropped.
void serial_close();
// The program asks these for every received byte; with bytes in the ring they are answered
// inline, without a request (the ring is the handler's, filled at the requests).
int16_t serial_available_asking(); // serial_available when the ring is empty, or with NOINT
int16_t serial_read_waiting();     // serial_read when the ring is empty, or with NOINT
// The read that makes room in a full ring enables the receive interrupt again.
void serial_rearm_receive();

// Bytes not yet read; 1000 when the head has reached 1000 with the tail still at 0. Both run
// from 0 to 1000 and wrap to 0 only when they move on from 1000 (the head is never 0 behind a
// tail at 1000), so one difference counts them.
inline int serial_ring_unread() {
    const int n = rx_head - rx_tail;
    return n < 0 ? n + rx_ring_size : n;
}
// A store would make the head catch up with the tail and lose the backlog: the byte stays in the
// UART instead, which holds the line back until the program reads.
inline bool serial_ring_full() {
    return serial_ring_unread() >= rx_ring_size - 1;
}
// The ring's next byte (it holds one).
inline int16_t serial_take_from_ring() {
    const bool was_full = serial_ring_full();
    if (rx_tail >= rx_ring_size) rx_tail = 0;
    const uint8_t byte = rx_ring[rx_tail];
    ++rx_tail;
    if (was_full) serial_rearm_receive();
    return byte;
}
// -1 when a received byte is waiting, else 0.
inline int16_t serial_available() {
    if (!settings.noint && rx_head != rx_tail) return -1;
    return serial_available_asking();
}
// Waits for a byte and returns it (0 to 255).
inline int16_t serial_read() {
    if (!settings.noint && rx_head != rx_tail) return serial_take_from_ring();
    return serial_read_waiting();
}
void serial_send(int16_t ch); // waits until the transmitter is empty, then sends the low 8 bits
// An empty ring and nothing programmed yet, as at start.
void reset_serial_port_state();
