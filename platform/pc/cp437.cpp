/*
 * Maps between code page 437 and Unicode through one 256-entry table, joined at compile time from
 * two glyph lists and the ASCII range between them. Going to Unicode is a direct index, while the
 * way back handles printable ASCII first and searches the table for the rest. The UTF-8 encoder
 * uses no table and works on its argument alone. Nothing here changes after compilation, so calls
 * need no set-up or order.
 */
#include "platform/pc/cp437.h"

#include <array>

namespace pc {

namespace {

// The glyphs of the control codes 0 to 31 and of 127 to 255; 32 to 126 are ASCII.
constexpr char16_t low_glyphs[32] = {
    u' ',      u'\u263A', u'\u263B', u'\u2665', u'\u2666', u'\u2663', u'\u2660', u'\u2022',
    u'\u25D8', u'\u25CB', u'\u25D9', u'\u2642', u'\u2640', u'\u266A', u'\u266B', u'\u263C',
    u'\u25BA', u'\u25C4', u'\u2195', u'\u203C', u'\u00B6', u'\u00A7', u'\u25AC', u'\u21A8',
    u'\u2191', u'\u2193', u'\u2192', u'\u2190', u'\u221F', u'\u2194', u'\u25B2', u'\u25BC',
};

// Indexed by code - 127, hence 129 entries; the order is the mapping. Code 225 reads entry 98,
// U+00DF. A dropped entry would shift the later codes and leave a zero at the end without a
// compile error.
constexpr char16_t high_glyphs[129] = {
    u'\u2302', // 127
    u'\u00C7', u'\u00FC', u'\u00E9', u'\u00E2', u'\u00E4', u'\u00E0', u'\u00E5', u'\u00E7',
    u'\u00EA', u'\u00EB', u'\u00E8', u'\u00EF', u'\u00EE', u'\u00EC', u'\u00C4', u'\u00C5',
    u'\u00C9', u'\u00E6', u'\u00C6', u'\u00F4', u'\u00F6', u'\u00F2', u'\u00FB', u'\u00F9',
    u'\u00FF', u'\u00D6', u'\u00DC', u'\u00A2', u'\u00A3', u'\u00A5', u'\u20A7', u'\u0192',
    u'\u00E1', u'\u00ED', u'\u00F3', u'\u00FA', u'\u00F1', u'\u00D1', u'\u00AA', u'\u00BA',
    u'\u00BF', u'\u2310', u'\u00AC', u'\u00BD', u'\u00BC', u'\u00A1', u'\u00AB', u'\u00BB',
    u'\u2591', u'\u2592', u'\u2593', u'\u2502', u'\u2524', u'\u2561', u'\u2562', u'\u2556',
    u'\u2555', u'\u2563', u'\u2551', u'\u2557', u'\u255D', u'\u255C', u'\u255B', u'\u2510',
    u'\u2514', u'\u2534', u'\u252C', u'\u251C', u'\u2500', u'\u253C', u'\u255E', u'\u255F',
    u'\u255A', u'\u2554', u'\u2569', u'\u2566', u'\u2560', u'\u2550', u'\u256C', u'\u2567',
    u'\u2568', u'\u2564', u'\u2565', u'\u2559', u'\u2558', u'\u2552', u'\u2553', u'\u256B',
    u'\u256A', u'\u2518', u'\u250C', u'\u2588', u'\u2584', u'\u258C', u'\u2590', u'\u2580',
    u'\u03B1', u'\u00DF', u'\u0393', u'\u03C0', u'\u03A3', u'\u03C3', u'\u00B5', u'\u03C4',
    u'\u03A6', u'\u0398', u'\u03A9', u'\u03B4', u'\u221E', u'\u03C6', u'\u03B5', u'\u2229',
    u'\u2261', u'\u00B1', u'\u2265', u'\u2264', u'\u2320', u'\u2321', u'\u00F7', u'\u2248',
    u'\u00B0', u'\u2219', u'\u00B7', u'\u221A', u'\u207F', u'\u00B2', u'\u25A0', u'\u00A0',
};

constexpr std::array<char32_t, 256> make_table() {
    std::array<char32_t, 256> table{};
    for (int code = 0; code < 256; ++code) {
        if (code < 32)
            table[size_t(code)] = low_glyphs[code];
        else if (code < 127)
            table[size_t(code)] = char32_t(code);
        else
            table[size_t(code)] = high_glyphs[code - 127];
    }
    return table;
}

constexpr std::array<char32_t, 256> glyphs = make_table();

} // namespace

char32_t cp437_to_unicode(uint8_t code) {
    return glyphs[code];
}

// Control characters and U+007F give -1: the table holds picture glyphs at those codes, so U+2302
// gives 127 but U+007F finds nothing.
int cp437_from_unicode(char32_t scalar) {
    if (scalar >= 32 && scalar < 127) return int(scalar);
    // Code 0 shares the blank's glyph; the blank is the one a typed space means.
    for (int code = 1; code < 256; ++code) {
        if (glyphs[size_t(code)] == scalar) return code;
    }
    return -1;
}

void append_utf8(std::string& out, char32_t scalar) {
    // Replacing comes before the length is chosen, so a bad value goes out as the three bytes EF
    // BF BD.
    if (scalar > 0x10FFFF || (scalar >= 0xD800 && scalar <= 0xDFFF)) scalar = 0xFFFD;
    if (scalar < 0x80) {
        out.push_back(char(scalar));
    } else if (scalar < 0x800) {
        out.push_back(char(0xC0 | (scalar >> 6)));
        out.push_back(char(0x80 | (scalar & 0x3F)));
    } else if (scalar < 0x10000) {
        // U+2502 becomes E2 94 82: the top 4 bits, then two groups of 6.
        out.push_back(char(0xE0 | (scalar >> 12)));
        out.push_back(char(0x80 | ((scalar >> 6) & 0x3F)));
        out.push_back(char(0x80 | (scalar & 0x3F)));
    } else {
        // The limit of U+10FFFF keeps this lead byte at F4 or below.
        out.push_back(char(0xF0 | (scalar >> 18)));
        out.push_back(char(0x80 | ((scalar >> 12) & 0x3F)));
        out.push_back(char(0x80 | ((scalar >> 6) & 0x3F)));
        out.push_back(char(0x80 | (scalar & 0x3F)));
    }
}

} // namespace pc
