// Dialling the BBS and watching the modem until a connection, a key, or Esc.
//
// The modem is driven as a user at a terminal would drive it: the dial command goes out one
// character at a time with a pause before each (a modem takes commands at its own pace), its echo
// is shown and never judged, and then every byte the modem answers is shown and read. A CONNECT,
// as a numeric result code (1 or 5) or as a verbose line that the tolerant prompt match accepts
// at its CR, sounds the alarm until the player presses a key; NO CARRIER, in either form, dials
// again, so the program redials a busy board unattended. A key ends the watch (Esc ends the
// program through its shutdown); without a number the program only says how to dial by hand.
#pragma once

// Dials settings.phone_number (if any) and watches until a connection or a key; without a number
// it prints the hint for dialling by hand and returns at once.
void wait_for_connection();
// Sends ATD (ATDP with PULSE), the number and a CR, slowly, then shows the echo that came back.
void dial();
// Sends text upper-cased, a character at a time after a pause of five ticks each.
void send_slowly(const char* text);
// Shows on standard output every received byte that is waiting; returns when none is.
void drain_to_console();
