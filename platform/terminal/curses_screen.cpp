// The curses binding (see curses_screen.h): the one file that includes curses, last, so that its
// macros reach nothing else.
#include "platform/terminal/curses_screen.h"

#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

#include "platform/pc/cp437.h"

#define NCURSES_WIDECHAR 1
#include <ncursesw/curses.h>

namespace pc {

namespace {

// PC colour numbers (1 blue, 4 red) to curses' (1 red, 4 blue); the bright ones add 8.
constexpr short curses_colour[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                    COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

// With 8 colours, 64 combinations in the pairs 1 to 63 (pair 0 is the terminal's own and cannot
// be changed): black on light grey has no pair, it is light grey on black reversed.
short eight_colour_pair(int fg, int bg) {
    const int index = fg + 8 * bg;
    constexpr int black_on_grey = 0 + 8 * 7;
    if (index == black_on_grey) return 0;
    return short(index < black_on_grey ? index + 1 : index);
}

// The terminal's capability string, or "" when it has none.
std::string capability(const char* name) {
    const char* s = tigetstr(name);
    if (s == nullptr || s == reinterpret_cast<const char*>(-1)) return "";
    return s;
}

std::FILE* file_for(int fd, const char* mode) {
    const int copy = dup(fd);
    if (copy < 0) return nullptr;
    std::FILE* file = fdopen(copy, mode);
    if (!file) ::close(copy);
    return file;
}

} // namespace

void CursesScreen::open(int in_fd, int out_fd) {
    in_ = file_for(in_fd, "r");
    out_ = file_for(out_fd, "w");
    // newterm, unlike initscr, returns an error instead of ending the process.
    screen_ = in_ && out_ ? newterm(nullptr, out_, in_) : nullptr;
    if (!screen_) {
        close();
        const char* term = std::getenv("TERM");
        throw std::runtime_error(std::string("cannot use this terminal as the screen (TERM=") +
                                 (term ? term : "") + ")");
    }
    set_term(screen_);
    // raw, not cbreak: Ctrl-C, Ctrl-S and Ctrl-Z are keys of the PC, not the terminal's.
    raw();
    nonl(); // Enter is CR, as on the PC
    noecho();
    nodelay(stdscr, TRUE);
    // The front end reads the terminal's bytes itself, so ncurses neither reads nor waits for keys.
    keypad(stdscr, FALSE);
    intrflush(stdscr, FALSE);
    // ncurses would cut a refresh short whenever input is waiting, and with nobody calling getch
    // the rest of the frame would wait for the next change.
    typeahead(-1);
    set_escdelay(25);
    scrollok(stdscr, FALSE);
    idlok(stdscr, TRUE); // scrolling text is sent as a scroll, not as every row again
    init_colours();
    cursor_visibility_ = -1;
}

void CursesScreen::close() {
    if (screen_) {
        curs_set(1);
        endwin();
        delscreen(screen_);
        screen_ = nullptr;
    }
    if (in_) std::fclose(in_);
    if (out_) std::fclose(out_);
    in_ = out_ = nullptr;
}

void CursesScreen::init_colours() {
    colours_ = Colours::none;
    if (!has_colors() || start_color() != OK) return;
    if (COLORS >= 16 && COLOR_PAIRS > 128) {
        colours_ = Colours::sixteen;
        for (int bg = 0; bg < 8; ++bg) {
            for (int fg = 0; fg < 16; ++fg) {
                init_pair(short(1 + fg + 16 * bg), short(curses_colour[fg & 7] + (fg & 8)),
                          curses_colour[bg]);
            }
        }
    } else if (COLORS >= 8 && COLOR_PAIRS >= 64) {
        colours_ = Colours::eight_and_bold;
        for (int bg = 0; bg < 8; ++bg) {
            for (int fg = 0; fg < 8; ++fg) {
                const short pair = eight_colour_pair(fg, bg);
                if (pair != 0) init_pair(pair, curses_colour[fg], curses_colour[bg]);
            }
        }
    }
}

int CursesScreen::rows() const {
    return LINES;
}

int CursesScreen::cols() const {
    return COLS;
}

void CursesScreen::resize(int rows, int cols) {
    resizeterm(rows, cols);
}

void CursesScreen::clear() {
    erase();
}

void CursesScreen::put(int row, int col, Machine::ShownCell cell) {
    const int fg = cell.attr & 0x0F;
    const int bg = (cell.attr >> 4) & 0x07;
    attr_t attrs = (cell.attr & 0x80) ? A_BLINK : A_NORMAL;
    short pair = 0;
    switch (colours_) {
    case Colours::sixteen: pair = short(1 + fg + 16 * bg); break;
    case Colours::eight_and_bold:
        if ((fg & 7) == 0 && bg == 7) {
            pair = eight_colour_pair(7, 0);
            attrs |= A_REVERSE;
        } else {
            pair = eight_colour_pair(fg & 7, bg);
        }
        if (fg & 8) attrs |= A_BOLD;
        break;
    case Colours::none:
        if (fg & 8) attrs |= A_BOLD;
        if (bg != 0) attrs |= A_REVERSE;
        break;
    }
    const wchar_t text[2] = {wchar_t(cp437_to_unicode(cell.ch)), L'\0'};
    cchar_t c;
    setcchar(&c, text, attrs, pair, nullptr);
    // The bottom-right cell reports an error (the cursor cannot move past it) but is drawn.
    mvadd_wch(row, col, &c);
}

void CursesScreen::put_text(int row, int col, const std::string& text) {
    mvaddstr(row, col, text.c_str());
}

void CursesScreen::place_cursor(bool visible, int row, int col) {
    if (int(visible) != cursor_visibility_) {
        curs_set(visible ? 1 : 0);
        cursor_visibility_ = int(visible);
    }
    if (visible) move(row, col);
}

void CursesScreen::show() {
    refresh();
}

void CursesScreen::bell() {
    beep();
}

std::string CursesScreen::restore_bytes() const {
    return capability("sgr0") + capability("cnorm") + capability("rmcup");
}

} // namespace pc
