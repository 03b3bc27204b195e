// Keystrokes for scripts as a US keyboard gives them: the key's scan code in the high byte and its
// character (or 0 for Alt combinations) in the low byte.
#include <cctype>
#include <cstdint>

#include "platform/pc/keystroke.h"

namespace pc::keystroke {

namespace {

struct Key {
    char plain;
    char shifted;
    uint8_t scan;
};

constexpr Key us_keys[] = {
    {'1', '!', 0x02}, {'2', '@', 0x03},  {'3', '#', 0x04}, {'4', '$', 0x05}, {'5', '%', 0x06},
    {'6', '^', 0x07}, {'7', '&', 0x08},  {'8', '*', 0x09}, {'9', '(', 0x0A}, {'0', ')', 0x0B},
    {'-', '_', 0x0C}, {'=', '+', 0x0D},  {'q', 'Q', 0x10}, {'w', 'W', 0x11}, {'e', 'E', 0x12},
    {'r', 'R', 0x13}, {'t', 'T', 0x14},  {'y', 'Y', 0x15}, {'u', 'U', 0x16}, {'i', 'I', 0x17},
    {'o', 'O', 0x18}, {'p', 'P', 0x19},  {'[', '{', 0x1A}, {']', '}', 0x1B}, {'a', 'A', 0x1E},
    {'s', 'S', 0x1F}, {'d', 'D', 0x20},  {'f', 'F', 0x21}, {'g', 'G', 0x22}, {'h', 'H', 0x23},
    {'j', 'J', 0x24}, {'k', 'K', 0x25},  {'l', 'L', 0x26}, {';', ':', 0x27}, {'\'', '"', 0x28},
    {'`', '~', 0x29}, {'\\', '|', 0x2B}, {'z', 'Z', 0x2C}, {'x', 'X', 0x2D}, {'c', 'C', 0x2E},
    {'v', 'V', 0x2F}, {'b', 'B', 0x30},  {'n', 'N', 0x31}, {'m', 'M', 0x32}, {',', '<', 0x33},
    {'.', '>', 0x34}, {'/', '?', 0x35},  {' ', ' ', 0x39},
};

// Keys whose character is a control code of their own.
constexpr struct {
    char ch;
    uint16_t keystroke;
} control_keys[] = {
    {'\r', enter}, {'\n', 0x1C0A}, {'\b', backspace}, {'\t', tab}, {'\x1b', esc},
};

uint8_t scan_of(char ch) {
    for (const Key& k : us_keys) {
        if (k.plain == ch || k.shifted == ch) return k.scan;
    }
    return 0;
}

} // namespace

uint16_t ctrl(char letter) {
    const char lower = char(std::tolower(static_cast<unsigned char>(letter)));
    return uint16_t(scan_of(lower) << 8 | (lower & 0x1F));
}

uint16_t alt(char letter_or_digit) {
    const char lower = char(std::tolower(static_cast<unsigned char>(letter_or_digit)));
    // Alt with the digit row has scan codes of its own: Alt-1 0x78 to Alt-0 0x81.
    if (lower >= '1' && lower <= '9') return uint16_t((0x78 + lower - '1') << 8);
    if (lower == '0') return 0x8100;
    return uint16_t(scan_of(lower) << 8);
}

uint16_t of(char ch) {
    for (const auto& k : control_keys) {
        if (k.ch == ch) return k.keystroke;
    }
    const auto c = static_cast<unsigned char>(ch);
    if (c >= 1 && c <= 26) return ctrl(char('a' + c - 1));
    // Characters no key gives (code page 437 graphics) come as if typed with Alt and the keypad.
    return uint16_t(scan_of(ch) << 8 | c);
}

} // namespace pc::keystroke
