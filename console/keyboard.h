// Keyboard and line input: key codes (the character for an ordinary key, the scan code times 256
// for an extended key), the line editor, and the shift state.
#pragma once

#include <cstdint>

namespace key {
inline constexpr uint16_t ctrl_b = 2;
inline constexpr uint16_t ctrl_e = 5;
inline constexpr uint16_t backspace = 8;
inline constexpr uint16_t enter = 13;
inline constexpr uint16_t ctrl_w = 23;
inline constexpr uint16_t esc = 27;
inline constexpr uint16_t f1 = 0x3B00;
inline constexpr uint16_t f2 = 0x3C00;
inline constexpr uint16_t f3 = 0x3D00;
inline constexpr uint16_t f4 = 0x3E00;
inline constexpr uint16_t f5 = 0x3F00;
inline constexpr uint16_t f6 = 0x4000;
inline constexpr uint16_t f7 = 0x4100;
inline constexpr uint16_t f8 = 0x4200;
inline constexpr uint16_t f9 = 0x4300;
inline constexpr uint16_t f10 = 0x4400;
inline constexpr uint16_t home = 0x4700;
inline constexpr uint16_t up = 0x4800;
inline constexpr uint16_t pgup = 0x4900;
inline constexpr uint16_t left = 0x4B00;
inline constexpr uint16_t right = 0x4D00;
inline constexpr uint16_t end = 0x4F00;
inline constexpr uint16_t down = 0x5000;
inline constexpr uint16_t pgdn = 0x5100;
} // namespace key

extern int16_t shift_flags;

int16_t key_available(); // -1 when a keystroke is waiting
uint16_t read_key();     // waits for the next key code
void read_line(char* buffer, int16_t size);
void read_shift_flags();
// No shift key seen yet, as at start.
void reset_keyboard_state();
