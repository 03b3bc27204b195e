#include "platform/pc/dos_console.h"

#include <algorithm>
#include <utility>

namespace pc {

namespace {

constexpr int rows = TextVideo::rows;
constexpr int cols = TextVideo::cols;

// ANSI colour numbers (black, red, green, yellow, blue, magenta, cyan, white) as PC colours.
constexpr int pc_colour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

} // namespace

Console::Console(TextVideo& video, std::function<void()> bell)
    : video_(video), bell_(std::move(bell)), attr_(attr_of(sgr_)) {}

int Console::row() const {
    return std::clamp(video_.cursor_row(0), 0, rows - 1);
}
int Console::col() const {
    return std::clamp(video_.cursor_col(0), 0, cols - 1);
}

void Console::move_to(int row, int col) {
    video_.set_cursor(0, std::clamp(row, 0, rows - 1), std::clamp(col, 0, cols - 1));
}

uint8_t Console::attr_of(const Sgr& sgr) {
    int fg = sgr.fg | (sgr.bold ? 8 : 0);
    int bg = sgr.bg;
    if (sgr.reverse) std::swap(fg, bg), fg &= 7;
    if (sgr.conceal) fg = bg;
    return uint8_t(fg | bg << 4 | (sgr.blink ? 0x80 : 0));
}

void Console::write(const void* bytes, size_t count) {
    const auto* p = static_cast<const uint8_t*>(bytes);
    for (size_t i = 0; i < count; ++i) put(p[i]);
}

AnsiParser::Result Console::put(uint8_t byte) {
    const AnsiParser::Result result = parser_.feed(byte);
    switch (result) {
    case AnsiParser::Result::plain: teletype(parser_.plain_byte()); break;
    case AnsiParser::Result::sequence: apply(parser_.sequence()); break;
    case AnsiParser::Result::none: break;
    }
    return result;
}

void Console::teletype(uint8_t byte) {
    switch (byte) {
    case '\r': move_to(row(), 0); return;
    case '\n': line_feed(); return;
    case '\b': move_to(row(), col() - 1); return;
    case 7: bell_(); return;
    case '\t':
        // DOS expands a tab on the console to the next multiple of eight columns.
        do glyph(' ');
        while (col() % 8 != 0);
        return;
    default: glyph(byte);
    }
}

void Console::glyph(uint8_t byte) {
    const int r = row();
    const int c = col();
    video_.put(0, r, c, TextVideo::Cell{byte, attr_});
    if (c + 1 < cols) {
        video_.set_cursor(0, r, c + 1); // on the screen already
    } else {
        move_to(r, 0);
        line_feed();
    }
}

void Console::line_feed() {
    if (row() + 1 < rows) {
        move_to(row() + 1, col());
        return;
    }
    video_.scroll(0, 1, attr(), 0, 0, rows - 1, cols - 1);
}

// A scroll of no lines blanks its rectangle, as ANSI.SYS erases through the video BIOS.
void Console::blank(int top, int from_col, int bottom, int to_col) {
    if (top <= bottom) video_.scroll(0, 0, attr(), top, from_col, bottom, to_col);
}

void Console::erase_display(int mode) {
    const int r = row();
    const int c = col();
    if (mode == 0) {
        blank(r, c, r, cols - 1);
        blank(r + 1, 0, rows - 1, cols - 1);
    } else if (mode == 1) {
        blank(0, 0, r - 1, cols - 1);
        blank(r, 0, r, c);
    } else if (mode == 2) {
        // ANSI.SYS clears the screen and homes the cursor.
        video_.scroll(0, 0, attr(), 0, 0, rows - 1, cols - 1);
        move_to(0, 0);
    }
}

void Console::erase_line(int mode) {
    const int r = row();
    const int c = col();
    if (mode == 0) blank(r, c, r, cols - 1);
    if (mode == 1) blank(r, 0, r, c);
    if (mode == 2) blank(r, 0, r, cols - 1);
}

void Console::apply(const ControlSequence& seq) {
    // Private modes (ESC [ ? ..., ESC [ = ...) and key reassignment (final 'p') change nothing on
    // this console; the reassignment in particular must never turn remote text into keystrokes.
    if (seq.marker != 0 || seq.quoted) return;
    const int n = seq.param(0, 1);
    switch (seq.final) {
    case 'H':
    case 'f': move_to(seq.param(0, 1) - 1, seq.param(1, 1) - 1); break;
    case 'A': move_to(row() - n, col()); break;
    case 'B': move_to(row() + n, col()); break;
    case 'C': move_to(row(), col() + n); break;
    case 'D': move_to(row(), col() - n); break;
    case 's':
        saved_row_ = row();
        saved_col_ = col();
        break;
    case 'u': move_to(saved_row_, saved_col_); break;
    case 'J': erase_display(seq.param(0, 0)); break;
    case 'K': erase_line(seq.param(0, 0)); break;
    case 'm': select_graphic_rendition(seq); break;
    default: break;
    }
}

void Console::select_graphic_rendition(const ControlSequence& seq) {
    struct Flag {
        int code;
        bool Sgr::*field;
        bool on;
    };
    static constexpr Flag flags[] = {
        {1, &Sgr::bold, true},      {5, &Sgr::blink, true},     {7, &Sgr::reverse, true},
        {8, &Sgr::conceal, true},   {22, &Sgr::bold, false},    {25, &Sgr::blink, false},
        {27, &Sgr::reverse, false}, {28, &Sgr::conceal, false},
    };
    const int count = std::max(seq.count, 1);
    for (int i = 0; i < count; ++i) {
        const int p = seq.param(i, 0);
        if (p == 0) sgr_ = Sgr{};
        // Unsigned offsets: one test per range, and no negative index for the compiler to fear.
        if (const unsigned fg = unsigned(p) - 30; fg < 8) sgr_.fg = pc_colour[fg];
        if (p == 39) sgr_.fg = 7;
        if (const unsigned bg = unsigned(p) - 40; bg < 8) sgr_.bg = pc_colour[bg];
        if (p == 49) sgr_.bg = 0;
        for (const Flag& f : flags) {
            if (f.code == p) sgr_.*f.field = f.on;
        }
    }
    attr_ = attr_of(sgr_);
}

} // namespace pc
