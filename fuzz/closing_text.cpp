// The closing text: what the program printed at its very end (which in terminal mode may be the
// BBS's own bytes) made fit for the user's terminal. Besides the sanitizers' checks: no escape
// sequence and no control code but CR, LF, TAB and BS reaches the terminal, as 7-bit bytes or as
// C1 controls in UTF-8; the text is well-formed UTF-8; and text without ESC comes through whole,
// every byte as its code page 437 glyph.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/support/check.h"
#include "platform/pc/cp437.h"
#include "platform/terminal/closing_text.h"

namespace {

bool passes(uint8_t ch) {
    return ch == '\r' || ch == '\n' || ch == '\t' || ch == '\b';
}

// Decodes UTF-8 strictly; false at the first malformed, overlong or surrogate sequence.
bool next_scalar(std::string_view s, size_t& i, char32_t& scalar) {
    const auto lead = static_cast<uint8_t>(s[i]);
    const int extra = lead < 0x80   ? 0
                      : lead < 0xC0 ? -1
                      : lead < 0xE0 ? 1
                      : lead < 0xF0 ? 2
                      : lead < 0xF8 ? 3
                                    : -1;
    if (extra < 0 || i + size_t(extra) >= s.size()) return false;
    static constexpr uint8_t lead_mask[] = {0x7F, 0x1F, 0x0F, 0x07};
    static constexpr char32_t least[] = {0, 0x80, 0x800, 0x10000};
    scalar = lead & lead_mask[extra];
    for (int k = 1; k <= extra; ++k) {
        const auto next = static_cast<uint8_t>(s[i + size_t(k)]);
        if ((next & 0xC0) != 0x80) return false;
        scalar = scalar << 6 | (next & 0x3F);
    }
    i += size_t(extra) + 1;
    return scalar >= least[extra] && scalar <= 0x10FFFF && !(scalar >= 0xD800 && scalar <= 0xDFFF);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::string text = pc::terminal_closing_text(input);

    for (size_t i = 0; i < text.size();) {
        char32_t scalar = 0;
        FUZZ_CHECK(next_scalar(text, i, scalar), "well-formed UTF-8");
        FUZZ_CHECK(scalar >= 0x20 || passes(uint8_t(scalar)), "no control code but CR LF TAB BS");
        FUZZ_CHECK(scalar != 0x7F && !(scalar >= 0x80 && scalar <= 0x9F), "no DEL, no C1 control");
    }

    if (input.find('\x1b') == std::string_view::npos) {
        std::string expected;
        for (const char ch : input) {
            const auto code = static_cast<uint8_t>(ch);
            if (code >= 0x20 && code < 0x7F)
                expected.push_back(ch);
            else if (code >= 0x7F)
                pc::append_utf8(expected, pc::cp437_to_unicode(code));
            else if (passes(code))
                expected.push_back(ch);
        }
        FUZZ_CHECK(text == expected, "text without escapes comes through whole");
    }
    return 0;
}
