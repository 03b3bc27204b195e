// Answers to the game: bytes go to the modem one at a time, without pauses, numbers as decimal
// digits (with a minus sign when negative) followed by CR.
#pragma once

#include <cstdint>

void send_text(const char* text);
// The number in the format "%d\r", with all the digits of its 32-bit value.
void send_number_line(int32_t number);
