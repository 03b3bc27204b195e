// Dialling the BBS and watching the modem until a connection, a key, or Esc.
#pragma once

void wait_for_connection();
void dial();
void send_slowly(const char* text);
void drain_to_console();
