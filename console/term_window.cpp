// The terminal window: the frame on page 0, the terminal cursor kept in term_window and mirrored
// in the page-0 hardware cursor, and the few control characters that matter. Text runs in rows
// top + 1 to bottom - 1 and columns left + 2 to right - 1; column left + 1 is a blank margin.
#include "console/term_window.h"

#include "common/ascii.h"
#include "common/map_state.h"
#include "console/capture.h"
#include "console/screen.h"
#include "console/std_output.h"

TermWindow term_window;
uint8_t term_last_char = 0;

namespace {

constexpr uint8_t bell = 7;
constexpr uint8_t backspace = 8;

constexpr uint8_t horizontal_line = 205;
constexpr uint8_t vertical_line = 186;
constexpr uint8_t top_left = 201;
constexpr uint8_t top_right = 187;
constexpr uint8_t bottom_left = 200;
constexpr uint8_t bottom_right = 188;

// The map window covers rows 0 to 10 of columns 57 to 79; only this many columns of the text
// rows beside it scroll as one block with the rows below.
constexpr int16_t map_window_row_bottom = 10;
constexpr int16_t column_left_of_map = 56;

// The geometry every frame leaves behind: game mode draws its terminal frame with these bounds,
// and the map window's frame must not disturb them.
constexpr TermWindow window_after_frame{0, 23, 0, 78, 0, 0};
constexpr int16_t first_text_row_after_frame = 20;

int16_t saved_term_row = 0;
int16_t saved_term_col = 0;
int16_t saved_attr = 0;

int16_t first_text_col() {
    return static_cast<int16_t>(term_window.left + 2);
}

void frame_char_at(int16_t row, int16_t col, uint8_t ch) {
    term_goto(row, col);
    write_char(ch);
}

// Rules 2 to 6 of term_putc, once the capture file has had the byte.
void place_in_window(uint8_t ch) {
    TermWindow& w = term_window;
    if (ch == bell) {
        ring_bell();
        return;
    }
    if (ch == carriage_return) {
        term_goto(w.row, first_text_col());
        return;
    }
    // A run of line ends advances one line only: the window never shows an empty line made of
    // consecutive line ends.
    if (ch == line_feed && term_last_char == line_feed) return;
    if (ch == backspace) {
        if (w.col > first_text_col()) {
            term_goto(w.row, static_cast<int16_t>(w.col - 1));
            term_last_char = backspace;
        } else {
            ring_bell();
        }
        return;
    }
    // Wrapping happens before the character is written, when the cursor already stands on the
    // frame's column.
    if (w.col >= w.right || ch == line_feed) term_newline();
    if (ch != line_feed) {
        write_char(ch);
        term_goto(w.row, static_cast<int16_t>(w.col + 1));
    }
    term_last_char = ch;
}

} // namespace

void reset_term_window_state() {
    term_window = TermWindow{};
    term_last_char = 0;
    saved_term_row = 0;
    saved_term_col = 0;
    saved_attr = 0;
}

void term_goto(int16_t row, int16_t col) {
    set_cursor(0, row, col);
    term_window.row = row;
    term_window.col = col;
}

void draw_frame(int16_t top, int16_t left, int16_t bottom, int16_t right) {
    for (int16_t col = static_cast<int16_t>(left + 1); col < right; ++col) {
        frame_char_at(top, col, horizontal_line);
    }
    frame_char_at(top, right, top_right);
    for (int16_t row = static_cast<int16_t>(top + 1); row < bottom; ++row) {
        frame_char_at(row, right, vertical_line);
    }
    frame_char_at(bottom, right, bottom_right);
    for (int16_t row = static_cast<int16_t>(top + 1); row < bottom; ++row) {
        frame_char_at(row, left, vertical_line);
    }
    frame_char_at(bottom, left, bottom_left);
    for (int16_t col = static_cast<int16_t>(left + 1); col < right; ++col) {
        frame_char_at(bottom, col, horizontal_line);
    }
    frame_char_at(top, left, top_left);

    // Whatever box was drawn, the terminal window's bounds are the game-mode ones afterwards.
    term_window = window_after_frame;
    term_goto(first_text_row_after_frame, first_text_col());
}

void term_newline() {
    TermWindow& w = term_window;
    const int16_t last_text_row = static_cast<int16_t>(w.bottom - 1);
    if (w.row < last_text_row) {
        term_goto(static_cast<int16_t>(w.row + 1), first_text_col());
        return;
    }
    const int16_t margin = static_cast<int16_t>(w.left + 1);
    const int16_t inner_right = static_cast<int16_t>(w.right - 1);
    if (map_window_open != 0) {
        // Beside the map window only the rows below it move; the map's own cells stay put.
        const int16_t first_row_below_map = static_cast<int16_t>(w.top + map_window_row_bottom + 1);
        scroll_region(static_cast<int16_t>(w.top + 1), first_row_below_map, margin,
                      column_left_of_map, 1);
        scroll_region(first_row_below_map, last_text_row, margin, inner_right, 1);
    } else {
        scroll_region(static_cast<int16_t>(w.top + 1), last_text_row, margin, inner_right, 1);
    }
    term_goto(last_text_row, first_text_col());
}

void term_putc(uint8_t ch) {
    const bool captured = capture_byte(ch);
    place_in_window(ch);
    if (!captured) stop_capture_after_write_error();
}

void term_puts(const char* text) {
    for (const char* p = text; *p != '\0'; ++p) term_putc(static_cast<uint8_t>(*p));
}

void term_puts_line(const char* text) {
    term_puts(text);
    term_putc(line_feed);
}

void save_term_cursor() {
    saved_term_row = term_window.row;
    saved_term_col = term_window.col;
}

void restore_term_cursor() {
    term_goto(saved_term_row, saved_term_col);
}

void save_text_attr() {
    saved_attr = text_attr;
}

void restore_text_attr() {
    text_attr = saved_attr;
}
