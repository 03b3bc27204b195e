// The UART driver: one COM port programmed register by register through the I/O ports, a receive
// interrupt that fills a 1000-byte ring (or, with NOINT, the receive register polled directly).
#pragma once

#include <cstdint>

inline constexpr int rx_ring_size = 1000;
extern uint8_t rx_ring[rx_ring_size];
extern int16_t rx_head; // where the receive handler stores next (0 to 1000)
extern int16_t rx_tail; // where serial_read takes next (0 to 1000)

// What serial_open writes into the UART: the divisor latch and the line format.
extern uint8_t divisor_low;
extern uint8_t divisor_high;
extern uint8_t line_control;

void serial_open();
void serial_close();
int16_t serial_available();   // -1 when a received byte is waiting, else 0
int16_t serial_read();        // waits for a byte and returns it (0 to 255)
void serial_send(int16_t ch); // sends the low eight bits
// An empty ring and nothing programmed yet, as at start.
void reset_serial_port_state();
