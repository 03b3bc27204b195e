// The curses binding: the terminal as a grid of code page 437 cells, drawn through ncursesw.
//
// The only part of the front end that sees curses: its macros (refresh, erase, move, timeout ...)
// collide with ordinary names, so they stay inside curses_screen.cpp and this header has no
// curses types. The screen runs curses in raw mode without its own reading of keys (the front end
// reads and decodes the terminal's bytes itself), draws each cell with its glyph as a wide
// character and its PC colours as a colour pair (16 foregrounds on 8 backgrounds, or 8 with the
// bright half bold, or bold and reverse without colours), and sends what was drawn at show().
#pragma once

#include <cstdio>
#include <string>

#include "platform/pc/machine.h"

struct screen; // curses' SCREEN

namespace pc {

class CursesScreen {
  public:
    CursesScreen() = default;
    ~CursesScreen() { close(); }
    CursesScreen(const CursesScreen&) = delete;
    CursesScreen& operator=(const CursesScreen&) = delete;

    // Takes the terminal on in_fd and out_fd (the descriptors stay the caller's). Throws
    // std::runtime_error when curses cannot use it (an unknown TERM, say).
    void open(int in_fd, int out_fd);
    // Gives the terminal back as it was: the normal screen, the cursor, the line mode.
    void close();
    bool is_open() const { return screen_ != nullptr; }

    // The terminal's size in cells, and telling curses of a new one.
    int rows() const;
    int cols() const;
    void resize(int rows, int cols);

    // Blanks everything, beyond 80 x 25 on a larger terminal too.
    void clear();
    void put(int row, int col, Machine::ShownCell cell);
    void put_text(int row, int col, const std::string& text); // plain text on the default colours
    // Shows the cursor at (row, col), or hides it.
    void place_cursor(bool visible, int row = 0, int col = 0);
    // Sends everything drawn since the last show to the terminal.
    void show();
    void bell();

    // The bytes that put the terminal's attributes, cursor and normal screen back, for the
    // last-resort restore after a crash.
    std::string restore_bytes() const;

  private:
    enum class Colours { sixteen, eight_and_bold, none };
    void init_colours();

    screen* screen_ = nullptr;
    std::FILE* in_ = nullptr; // curses' own copies of the descriptors
    std::FILE* out_ = nullptr;
    Colours colours_ = Colours::none;
    int cursor_visibility_ = -1;
};

} // namespace pc
