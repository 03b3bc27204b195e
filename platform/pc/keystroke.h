// PC keystrokes (scan code high, character low) of a US keyboard, the mouse driver's button bits
// and the BIOS shift-state bits: what the front ends deliver and what test scripts type.
#pragma once

#include <cstdint>

namespace pc {

namespace keystroke {
inline constexpr uint16_t esc = 0x011B;
inline constexpr uint16_t enter = 0x1C0D;
inline constexpr uint16_t backspace = 0x0E08;
inline constexpr uint16_t tab = 0x0F09;
inline constexpr uint16_t ctrl_c = 0x2E03;
inline constexpr uint16_t f(int n) {
    return n <= 10 ? uint16_t((0x3A + n) << 8) : uint16_t((0x85 + n - 11) << 8);
}
inline constexpr uint16_t up = 0x4800;
inline constexpr uint16_t down = 0x5000;
inline constexpr uint16_t left = 0x4B00;
inline constexpr uint16_t right = 0x4D00;
inline constexpr uint16_t home = 0x4700;
inline constexpr uint16_t end = 0x4F00;
inline constexpr uint16_t pgup = 0x4900;
inline constexpr uint16_t pgdn = 0x5100;
inline constexpr uint16_t insert = 0x5200;
inline constexpr uint16_t del = 0x5300;
// Ctrl with a letter: character 1 to 26 with the letter's scan code.
uint16_t ctrl(char letter);
// Alt with a letter or digit: character 0 with the key's scan code.
uint16_t alt(char letter_or_digit);
// An ordinary character as the keyboard gives it (with its scan code).
uint16_t of(char ch);
} // namespace keystroke

namespace mouse_button {
inline constexpr uint16_t left = 1;
inline constexpr uint16_t right = 2;
inline constexpr uint16_t middle = 4;
} // namespace mouse_button

namespace shift_bit {
inline constexpr uint8_t right_shift = 0x01;
inline constexpr uint8_t left_shift = 0x02;
inline constexpr uint8_t ctrl = 0x04;
inline constexpr uint8_t alt = 0x08;
inline constexpr uint8_t num_lock = 0x20;
} // namespace shift_bit

} // namespace pc
