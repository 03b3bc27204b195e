// XML text from code page 437 bytes and from UTF-8 of unknown quality.
#include "map_picture/xml_text.h"

#include "platform/pc/cp437.h"

namespace {

constexpr char32_t replacement = 0xFFFD;

struct Entity {
    char32_t ch;
    const char* text;
};

constexpr Entity entities[] = {
    {'&', "&amp;"}, {'<', "&lt;"}, {'>', "&gt;"}, {'"', "&quot;"}, {'\'', "&apos;"},
};

// XML 1.0 allows tab, LF, CR and everything from U+0020 but the surrogates, U+FFFE and U+FFFF.
bool allowed_in_xml(char32_t ch) {
    if (ch < 0x20) return ch == '\t' || ch == '\n' || ch == '\r';
    if (ch >= 0xD800 && ch <= 0xDFFF) return false;
    return ch != 0xFFFE && ch != 0xFFFF && ch <= 0x10FFFF;
}

void append_char(std::string& out, char32_t ch) {
    for (const Entity& e : entities) {
        if (e.ch == ch) {
            out += e.text;
            return;
        }
    }
    pc::append_utf8(out, allowed_in_xml(ch) ? ch : replacement);
}

// The scalar value of the well-formed UTF-8 sequence at text[at], and its length; length 0 when
// none starts there.
char32_t decode_utf8(std::string_view text, size_t at, size_t& length) {
    const auto lead = static_cast<unsigned char>(text[at]);
    length = 0;
    size_t count = 0;
    char32_t value = 0;
    char32_t least = 0;
    if (lead < 0x80) {
        length = 1;
        return lead;
    } else if ((lead & 0xE0) == 0xC0) {
        count = 2, value = lead & 0x1F, least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        count = 3, value = lead & 0x0F, least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        count = 4, value = lead & 0x07, least = 0x10000;
    } else {
        return 0;
    }
    if (at + count > text.size()) return 0;
    for (size_t k = 1; k < count; ++k) {
        const auto next = static_cast<unsigned char>(text[at + k]);
        if ((next & 0xC0) != 0x80) return 0;
        value = (value << 6) | (next & 0x3F);
    }
    // Overlong forms, surrogates and values beyond Unicode are not well-formed.
    if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
    length = count;
    return value;
}

} // namespace

void append_xml_cp437(std::string& out, std::string_view bytes) {
    // The control codes are glyphs on the PC's screen, and so in the picture.
    for (char byte : bytes) append_char(out, pc::cp437_to_unicode(static_cast<uint8_t>(byte)));
}

void append_xml_utf8(std::string& out, std::string_view text) {
    for (size_t at = 0; at < text.size();) {
        size_t length = 0;
        const char32_t ch = decode_utf8(text, at, length);
        if (length == 0) {
            append_char(out, replacement);
            ++at;
        } else {
            append_char(out, ch);
            at += length;
        }
    }
}
