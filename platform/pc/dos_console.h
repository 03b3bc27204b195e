// The DOS console: standard output once the program uses the screen. Bytes are written as
// teletype output at page 0's cursor (the same cursor the video BIOS moves): CR, LF, BS, TAB and
// BEL act, every other byte shows its glyph, the cursor wraps after column 79 and the screen
// scrolls up at the bottom. ANSI.SYS escapes choose the colour (SGR) and move or save the cursor,
// erase the display or the line; the key-reassignment escape (final 'p') is read and ignored, and
// so is every sequence the console does not know.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "platform/pc/ansi_parser.h"
#include "platform/pc/text_video.h"

namespace pc {

class Console {
  public:
    Console(TextVideo& video, std::function<void()> bell);

    void write(const void* bytes, size_t count);
    // Writes one byte and tells what it was to the escape parser (parser() holds the plain byte
    // or the sequence).
    AnsiParser::Result put(uint8_t byte);

    // The attribute of the next glyph, as the last colour sequence left it.
    uint8_t attr() const { return attr_; }
    const AnsiParser& parser() const { return parser_; }

  private:
    struct Sgr {
        int fg = 7;
        int bg = 0;
        bool bold = false;
        bool blink = false;
        bool reverse = false;
        bool conceal = false;
    };

    // Worked out once for every colour sequence, not for every glyph.
    static uint8_t attr_of(const Sgr& sgr);

    void teletype(uint8_t byte);
    void glyph(uint8_t byte);
    void line_feed();
    void apply(const ControlSequence& seq);
    void select_graphic_rendition(const ControlSequence& seq);
    void erase_display(int mode);
    void erase_line(int mode);
    void blank(int top, int from_col, int bottom, int to_col);
    void move_to(int row, int col);
    int row() const;
    int col() const;

    TextVideo& video_;
    std::function<void()> bell_;
    AnsiParser parser_;
    Sgr sgr_{};
    uint8_t attr_;
    int saved_row_ = 0;
    int saved_col_ = 0;
};

} // namespace pc
