#include "platform/terminal/closing_text.h"

#include "platform/pc/cp437.h"

namespace pc {

namespace {

constexpr unsigned char esc = 0x1B;

bool passes(unsigned char ch) {
    return ch == '\r' || ch == '\n' || ch == '\t' || ch == '\b';
}

// Strings that run to BEL or ESC \: an operating-system command (a window title, say), a device
// control string, a privacy message, an application command.
bool starts_string(char ch) {
    return ch == ']' || ch == 'P' || ch == '^' || ch == '_' || ch == 'X';
}

// The index just past an escape sequence that starts at i (an ESC): ESC [ parameters and a final
// byte, a string up to its end, or ESC and one byte.
size_t past_escape(std::string_view s, size_t i) {
    ++i;
    if (i >= s.size()) return i;
    if (starts_string(s[i])) {
        for (++i; i < s.size(); ++i) {
            if (s[i] == '\a') return i + 1;
            if (s[i] == '\x1b' && i + 1 < s.size() && s[i + 1] == '\\') return i + 2;
        }
        return i;
    }
    if (s[i] != '[') return i + 1;
    for (++i; i < s.size(); ++i) {
        const auto ch = static_cast<unsigned char>(s[i]);
        if (ch >= 0x40 && ch <= 0x7E) return i + 1;
        if (ch < 0x20) return i; // cut short: the control code is read afresh
    }
    return i;
}

} // namespace

std::string terminal_closing_text(std::string_view console_bytes) {
    std::string out;
    out.reserve(console_bytes.size());
    for (size_t i = 0; i < console_bytes.size();) {
        const auto ch = static_cast<unsigned char>(console_bytes[i]);
        if (ch == esc) {
            i = past_escape(console_bytes, i);
            continue;
        }
        if (ch >= 0x20 && ch < 0x7F)
            out.push_back(char(ch));
        else if (ch >= 0x7F)
            append_utf8(out, cp437_to_unicode(ch));
        else if (passes(ch))
            out.push_back(char(ch));
        ++i;
    }
    return out;
}

} // namespace pc
