// Code page 437 to Unicode: the glyphs a PC shows, one screen column each, and the way back.
#include <gtest/gtest.h>

#include <clocale>
#include <cwchar>
#include <set>
#include <string>

#include "platform/pc/cp437.h"

namespace {

// Codes 0x00 and 0x20 both show as a space, which is why the round trip below starts at code 1.
TEST(Cp437, TheGlyphsOfAPc) {
    const struct {
        uint8_t code;
        char32_t glyph;
    } cases[] = {
        {0x00, U' '},      {0x01, U'\u263A'}, {0x03, U'\u2665'}, {0x07, U'\u2022'},
        {0x0D, U'\u266A'}, {0x1B, U'\u2190'}, {0x1F, U'\u25BC'}, {0x20, U' '},
        {0x41, U'A'},      {0x7E, U'~'},      {0x7F, U'\u2302'}, {0x80, U'\u00C7'},
        {0x9E, U'\u20A7'}, {0xB0, U'\u2591'}, {0xC4, U'\u2500'}, {0xC9, U'\u2554'},
        {0xDB, U'\u2588'}, {0xE1, U'\u00DF'}, {0xE3, U'\u03C0'}, {0xF9, U'\u2219'},
        {0xFA, U'\u00B7'}, {0xFE, U'\u25A0'}, {0xFF, U'\u00A0'},
    };
    // The code is cast to int because a uint8_t would be printed as a character.
    for (const auto& c : cases) EXPECT_EQ(pc::cp437_to_unicode(c.code), c.glyph) << int(c.code);
}

TEST(Cp437, EveryCodeIsOneColumnWideAndComesBack) {
    // wcwidth follows LC_CTYPE; in the plain "C" locale the glyphs beyond ASCII would have no
    // width, so the test stops here if the locale cannot be set.
    ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
    std::set<char32_t> seen;
    for (int code = 1; code < 256; ++code) {
        const char32_t glyph = pc::cp437_to_unicode(uint8_t(code));
        EXPECT_EQ(wcwidth(wchar_t(glyph)), 1) << code; // a wider glyph would shift the row
        // insert reports false for a glyph already in the set, that is, when two codes share one
        // and the way back would be ambiguous.
        EXPECT_TRUE(seen.insert(glyph).second) << code;
        EXPECT_EQ(pc::cp437_from_unicode(glyph), code) << code;
    }
    // The euro sign is not in the code page; -1 lies outside the codes 0 to 255.
    EXPECT_EQ(pc::cp437_from_unicode(U'\u20AC'), -1);
}

// One case for each UTF-8 length: U+00E9 splits into 00011 and 101001, giving C3 A9. A surrogate
// and a value above 0x10FFFF become U+FFFD, EF BF BD.
TEST(Cp437, Utf8) {
    const struct {
        char32_t scalar;
        std::string utf8;
    } cases[] = {
        {U'A', "A"},
        {U'\u00E9', "\xc3\xa9"},
        {U'\u2591', "\xe2\x96\x91"},
        {U'\U0001F600', "\xf0\x9f\x98\x80"},
        {char32_t(0xD800), "\xef\xbf\xbd"},
        {char32_t(0x110000), "\xef\xbf\xbd"},
    };
    for (const auto& c : cases) {
        std::string out;
        pc::append_utf8(out, c.scalar);
        EXPECT_EQ(out, c.utf8) << std::hex << uint32_t(c.scalar);
    }
}

} // namespace
