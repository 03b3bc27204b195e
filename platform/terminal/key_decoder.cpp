#include "platform/terminal/key_decoder.h"

#include <algorithm>
#include <array>

#include "platform/pc/cp437.h"
#include "platform/pc/keystroke.h"

namespace pc {

namespace {

namespace ks = keystroke;

constexpr uint8_t esc_byte = 0x1B;
constexpr int max_param_value = 9999; // hostile parameters saturate instead of overflowing

constexpr uint8_t shift_bit_shift = 0x02; // a terminal cannot tell left from right: left Shift
constexpr uint8_t shift_bit_ctrl = 0x04;
constexpr uint8_t shift_bit_alt = 0x08;

// Control codes that are keys of their own rather than Ctrl with a letter.
constexpr struct {
    uint8_t byte;
    uint16_t keystroke;
} control_keys[] = {
    {0x00, 0x0300}, {0x08, ks::backspace}, {0x09, ks::tab}, {0x0D, ks::enter},     {0x1C, 0x2B1C},
    {0x1D, 0x1B1D}, {0x1E, 0x071E},        {0x1F, 0x0C1F},  {0x7F, ks::backspace},
};

// A key that terminals send as a sequence, with what the keyboard BIOS gives for it plain, with
// Shift, with Ctrl and with Alt (the plain code where the BIOS has none of its own).
struct NamedKey {
    uint16_t plain;
    uint16_t shifted;
    uint16_t ctrl;
    uint16_t alt;
};

enum Key : uint8_t {
    up,
    down,
    left,
    right,
    home,
    end,
    pgup,
    pgdn,
    insert,
    del,
    back_tab,
    f1,
    f2,
    f3,
    f4,
    f5,
    f6,
    f7,
    f8,
    f9,
    f10,
    f11,
    f12,
};

constexpr NamedKey function_key(int n) {
    if (n == 11) return {0x8500, 0x8700, 0x8900, 0x8B00};
    if (n == 12) return {0x8600, 0x8800, 0x8A00, 0x8C00};
    return {uint16_t((0x3A + n) << 8), uint16_t((0x53 + n) << 8), uint16_t((0x5D + n) << 8),
            uint16_t((0x67 + n) << 8)};
}

constexpr NamedKey named_keys[] = {
    {0x4800, 0x4800, 0x4800, 0x4800}, // up
    {0x5000, 0x5000, 0x5000, 0x5000}, // down
    {0x4B00, 0x4B00, 0x7300, 0x4B00}, // left
    {0x4D00, 0x4D00, 0x7400, 0x4D00}, // right
    {0x4700, 0x4700, 0x7700, 0x4700}, // home
    {0x4F00, 0x4F00, 0x7500, 0x4F00}, // end
    {0x4900, 0x4900, 0x8400, 0x4900}, // pgup
    {0x5100, 0x5100, 0x7600, 0x5100}, // pgdn
    {0x5200, 0x5200, 0x5200, 0x5200}, // insert
    {0x5300, 0x5300, 0x5300, 0x5300}, // del
    {0x0F00, 0x0F00, 0x0F00, 0x0F00}, // back_tab
    function_key(1),
    function_key(2),
    function_key(3),
    function_key(4),
    function_key(5),
    function_key(6),
    function_key(7),
    function_key(8),
    function_key(9),
    function_key(10),
    function_key(11),
    function_key(12),
};

// CSI n ~ (xterm, the Linux console, rxvt).
constexpr struct {
    int code;
    Key key;
} tilde_keys[] = {
    {1, home}, {2, insert}, {3, del}, {4, end},  {5, pgup}, {6, pgdn}, {7, home},
    {8, end},  {11, f1},    {12, f2}, {13, f3},  {14, f4},  {15, f5},  {17, f6},
    {18, f7},  {19, f8},    {20, f9}, {21, f10}, {23, f11}, {24, f12},
};

// The final byte of CSI and SS3 key sequences. Shift-Tab comes with its Shift implied.
constexpr struct {
    uint8_t final_byte;
    Key key;
    uint8_t implied_modifiers = 0;
} final_keys[] = {
    {'A', up}, {'B', down}, {'C', right}, {'D', left}, {'H', home},        {'F', end},
    {'P', f1}, {'Q', f2},   {'R', f3},    {'S', f4},   {'Z', back_tab, 1},
};

InputEvent key_event(uint16_t keystroke) {
    InputEvent e;
    e.kind = InputEvent::Kind::key;
    e.keystroke = keystroke;
    return e;
}

// A key from a sequence: the shift state the terminal told (xterm's modifier parameter is 1 plus
// Shift 1, Alt 2, Ctrl 4, Meta 8), then the keystroke the BIOS gives with those keys held.
void emit_named(Key key, int modifier_param, uint8_t implied, std::vector<InputEvent>& out) {
    const int bits =
        (modifier_param >= 2 && modifier_param <= 16 ? modifier_param - 1 : 0) | implied;
    uint8_t flags = 0;
    if (bits & 1) flags |= shift_bit_shift;
    if (bits & (2 | 8)) flags |= shift_bit_alt;
    if (bits & 4) flags |= shift_bit_ctrl;
    InputEvent shift;
    shift.kind = InputEvent::Kind::shift;
    shift.shift = flags;
    out.push_back(shift);
    const NamedKey& k = named_keys[key];
    // The BIOS looks at Alt first, then Ctrl, then Shift.
    const uint16_t code = (flags & shift_bit_alt)     ? k.alt
                          : (flags & shift_bit_ctrl)  ? k.ctrl
                          : (flags & shift_bit_shift) ? k.shifted
                                                      : k.plain;
    out.push_back(key_event(code));
}

uint16_t plain_keystroke(uint8_t byte) {
    for (const auto& c : control_keys) {
        if (c.byte == byte) return c.keystroke;
    }
    if (byte >= 1 && byte <= 26) return ks::ctrl(char('a' + byte - 1));
    return ks::of(char(byte));
}

// What a byte types when it stands alone: below 80h as the terminal sends it, from 80h on the
// code page 437 character as the keyboard BIOS gives it. Worked out once, since finding a
// character's scan code searches the keyboard's table.
const std::array<uint16_t, 256> typed_keystrokes = [] {
    std::array<uint16_t, 256> t{};
    for (int b = 0; b < 256; ++b)
        t[size_t(b)] = b < 0x80 ? plain_keystroke(uint8_t(b)) : ks::of(char(b));
    return t;
}();

bool alt_key(uint8_t byte, uint16_t& keystroke) {
    const bool letter = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z');
    const bool digit = byte >= '0' && byte <= '9';
    if (letter || digit) {
        keystroke = ks::alt(char(byte));
        return true;
    }
    if (byte == '-' || byte == '=') {
        keystroke = byte == '-' ? 0x8200 : 0x8300;
        return true;
    }
    return false;
}

// Bytes that cannot stand inside an escape sequence: a sequence they interrupt is dropped and
// they are read afresh.
bool breaks_sequence(uint8_t byte) {
    return byte < 0x20 || byte >= 0x7F;
}

} // namespace

void KeyDecoder::feed(const uint8_t* bytes, size_t count, int64_t now_ns,
                      std::vector<InputEvent>& out) {
    for (size_t i = 0; i < count; ++i) feed(bytes[i], now_ns, out);
}

void KeyDecoder::feed(uint8_t byte, int64_t now_ns, std::vector<InputEvent>& out) {
    if (state_ != State::ground) {
        // Bytes held past their delay are resolved before a later byte can join them.
        flush(now_ns, out);
        if (state_ != State::ground) since_ns_ = now_ns;
    }
    switch (state_) {
    case State::ground: ground(byte, now_ns, out); break;
    case State::esc: after_esc(byte, now_ns, out); break;
    case State::csi: in_csi(byte, now_ns, out); break;
    case State::ss3: in_ss3(byte, now_ns, out); break;
    case State::linux_fkey:
        state_ = State::ground;
        if (byte >= 'A' && byte <= 'E')
            emit_named(Key(f1 + (byte - 'A')), 1, 0, out);
        else if (breaks_sequence(byte))
            ground(byte, now_ns, out);
        break;
    case State::x10_mouse:
        bytes_[have_++] = byte;
        if (have_ == 3) {
            state_ = State::ground;
            x10_mouse(out);
        }
        break;
    case State::utf8: in_utf8(byte, now_ns, out); break;
    }
}

void KeyDecoder::flush(int64_t now_ns, std::vector<InputEvent>& out) {
    const int64_t due = flush_due_ns();
    if (due == never || now_ns < due) return;
    const State held = state_;
    state_ = State::ground;
    if (held == State::esc) {
        out.push_back(key_event(ks::esc));
    } else if (held == State::ss3 && param_count_ == 0) {
        out.push_back(key_event(ks::alt('o'))); // ESC O alone was Alt-O
    } else if (held == State::csi && length_ == 0) {
        out.push_back(key_event(ks::of('['))); // ESC [ alone was Alt-[, which has no code
    }
    // Anything else held is an unfinished sequence and is dropped.
}

int64_t KeyDecoder::flush_due_ns() const {
    if (state_ == State::ground) return never;
    return since_ns_ + (state_ == State::esc ? esc_delay_ns : sequence_delay_ns);
}

void KeyDecoder::start(State state, int64_t now_ns) {
    state_ = state;
    since_ns_ = now_ns;
    private_ = 0;
    std::fill(std::begin(params_), std::end(params_), 0);
    param_count_ = 0;
    digits_mask_ = 0;
    malformed_ = false;
    length_ = 0;
    have_ = 0;
    need_ = 0;
}

void KeyDecoder::ground(uint8_t byte, int64_t now_ns, std::vector<InputEvent>& out) {
    if (byte == esc_byte) {
        start(State::esc, now_ns);
    } else if (byte >= 0x80) {
        // A UTF-8 lead byte: C2 to DF, E0 to EF and F0 to F4 begin sequences of 2, 3 and 4 bytes.
        const int need = byte >= 0xC2 && byte <= 0xDF   ? 1
                         : byte >= 0xE0 && byte <= 0xEF ? 2
                         : byte >= 0xF0 && byte <= 0xF4 ? 3
                                                        : 0;
        if (need == 0) return; // a stray continuation or an invalid lead
        start(State::utf8, now_ns);
        bytes_[0] = byte;
        have_ = 1;
        need_ = need;
    } else {
        out.push_back(key_event(typed_keystrokes[byte]));
    }
}

void KeyDecoder::after_esc(uint8_t byte, int64_t now_ns, std::vector<InputEvent>& out) {
    uint16_t keystroke = 0;
    if (byte == '[') {
        start(State::csi, now_ns);
    } else if (byte == 'O') {
        start(State::ss3, now_ns);
    } else if (byte == esc_byte) {
        out.push_back(key_event(ks::esc)); // Esc twice: the first was a key of its own
        start(State::esc, now_ns);
    } else if (alt_key(byte, keystroke)) {
        state_ = State::ground;
        out.push_back(key_event(keystroke));
    } else {
        // Alt with a key the BIOS has no Alt code for gives the key itself, never a spurious Esc.
        state_ = State::ground;
        ground(byte, now_ns, out);
    }
}

void KeyDecoder::in_csi(uint8_t byte, int64_t now_ns, std::vector<InputEvent>& out) {
    if (breaks_sequence(byte)) {
        state_ = State::ground;
        ground(byte, now_ns, out);
        return;
    }
    const bool first = length_ == 0;
    if (++length_ > max_sequence_bytes) malformed_ = true; // still consumed up to its final byte
    if (byte >= '0' && byte <= '9') {
        if (param_count_ == 0) param_count_ = 1;
        if (param_count_ <= max_params) {
            int& p = params_[param_count_ - 1];
            p = std::min(p * 10 + (byte - '0'), max_param_value);
            digits_mask_ |= 1u << (param_count_ - 1);
        }
    } else if (byte == ';') {
        if (param_count_ == 0) param_count_ = 1;
        if (++param_count_ > max_params) malformed_ = true;
    } else if (byte >= 0x3C && byte <= 0x3F) { // < = > ?: a private marker, only at the start
        if (first)
            private_ = byte;
        else
            malformed_ = true;
    } else if (byte < 0x40) { // ':' sub-parameters and intermediate bytes: no key of ours
        malformed_ = true;
    } else {
        state_ = State::ground;
        if (first && byte == '[') {
            start(State::linux_fkey, now_ns);
        } else if (first && byte == 'M') {
            start(State::x10_mouse, now_ns);
        } else if (!malformed_) {
            dispatch_csi(byte, out);
        }
    }
}

void KeyDecoder::dispatch_csi(uint8_t final_byte, std::vector<InputEvent>& out) {
    if (private_ == '<') {
        if ((final_byte == 'M' || final_byte == 'm') && param_count_ == 3 && digits_mask_ == 7)
            sgr_mouse(final_byte == 'm', out);
        return;
    }
    if (private_ != 0) return;
    const int modifier = param_count_ >= 2 ? params_[1] : 1;
    if (final_byte == '~') {
        if (param_count_ < 1 || param_count_ > 2) return;
        for (const auto& t : tilde_keys) {
            if (t.code == params_[0]) {
                emit_named(t.key, modifier, 0, out);
                return;
            }
        }
        return;
    }
    // A key sends no count ("CSI 1;5A" at most): CSI 3A moves a cursor, it is no key.
    if (param_count_ > 2 || params_[0] > 1) return;
    for (const auto& f : final_keys) {
        if (f.final_byte == final_byte) {
            emit_named(f.key, modifier, f.implied_modifiers, out);
            return;
        }
    }
}

void KeyDecoder::in_ss3(uint8_t byte, int64_t now_ns, std::vector<InputEvent>& out) {
    if (breaks_sequence(byte)) {
        state_ = State::ground;
        ground(byte, now_ns, out);
        return;
    }
    // Old xterms put the modifier between SS3 and the final byte (ESC O 5 P is Ctrl-F1).
    if (byte >= '1' && byte <= '9' && param_count_ == 0) {
        params_[0] = byte - '0';
        param_count_ = 1;
        return;
    }
    state_ = State::ground;
    for (const auto& f : final_keys) {
        if (f.final_byte == byte && f.key != back_tab) {
            emit_named(f.key, param_count_ ? params_[0] : 1, 0, out);
            return;
        }
    }
}

void KeyDecoder::in_utf8(uint8_t byte, int64_t now_ns, std::vector<InputEvent>& out) {
    if ((byte & 0xC0) != 0x80) { // not a continuation: the character is cut short
        state_ = State::ground;
        ground(byte, now_ns, out);
        return;
    }
    bytes_[have_++] = byte;
    if (have_ < need_ + 1) return;
    state_ = State::ground;
    static constexpr uint8_t lead_mask[] = {0, 0x1F, 0x0F, 0x07};
    static constexpr char32_t least[] = {0, 0x80, 0x800, 0x10000};
    char32_t scalar = bytes_[0] & lead_mask[need_];
    for (int i = 1; i <= need_; ++i) scalar = scalar << 6 | (bytes_[i] & 0x3F);
    if (scalar < least[need_] || scalar > 0x10FFFF) return; // overlong or out of range
    const int code = cp437_from_unicode(scalar);
    // Only the upper half is typed this way; the glyphs of control codes stand for no key.
    if (code >= 0x80) out.push_back(key_event(typed_keystrokes[uint8_t(code)]));
}

namespace {

constexpr uint16_t button_bits[] = {1, 4, 2, 0}; // xterm's left, middle, right, none

uint8_t mouse_shift(int cb) {
    uint8_t flags = 0;
    if (cb & 4) flags |= shift_bit_shift;
    if (cb & 8) flags |= shift_bit_alt;
    if (cb & 16) flags |= shift_bit_ctrl;
    return flags;
}

InputEvent mouse_event(int cb, int cx, int cy, uint16_t held) {
    InputEvent e;
    e.kind = InputEvent::Kind::mouse;
    e.shift = mouse_shift(cb);
    e.col = std::clamp(cx, 1, 80) - 1;
    e.row = std::clamp(cy, 1, 25) - 1;
    e.buttons = held;
    return e;
}

} // namespace

void KeyDecoder::sgr_mouse(bool release, std::vector<InputEvent>& out) {
    const int cb = params_[0];
    if (cb & (64 | 128)) return; // the wheel and the extra buttons: a PC mouse has none
    const uint16_t bit = button_bits[cb & 3];
    if (cb & 32) // motion: reports the button held, or none (3)
        held_buttons_ = bit ? uint16_t(held_buttons_ | bit) : 0;
    else if (release)
        held_buttons_ = uint16_t(held_buttons_ & ~bit);
    else
        held_buttons_ = uint16_t(held_buttons_ | bit);
    out.push_back(mouse_event(cb, params_[1], params_[2], held_buttons_));
}

void KeyDecoder::x10_mouse(std::vector<InputEvent>& out) {
    // The old form: three bytes, each 32 more than its value; button 3 is a release of all.
    const int cb = bytes_[0] - 32;
    if (cb < 0 || (cb & (64 | 128))) return;
    const uint16_t bit = button_bits[cb & 3];
    held_buttons_ = bit ? uint16_t(held_buttons_ | bit) : 0;
    out.push_back(mouse_event(cb, bytes_[1] - 32, bytes_[2] - 32, held_buttons_));
}

} // namespace pc
