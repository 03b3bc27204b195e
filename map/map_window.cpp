// The map window of game mode: its frame and title, its inside drawn around map_view, and the
// closing that gives its area back to the terminal window.
#include <cstring>

#include "common/game_state.h"
#include "common/settings.h"
#include "console/screen.h"
#include "console/term_window.h"
#include "map/map_view.h"
#include "map/sector_lookup.h"
#include "map/view_cells.h"

MapPosition map_view;
int16_t map_window_open = 0;

void reset_map_window_state() {
    map_view = MapPosition{};
    map_window_open = 0;
}

namespace {

constexpr int16_t frame_top = 0;
constexpr int16_t frame_left = 57;
constexpr int16_t frame_bottom = 10;
constexpr int16_t frame_right = 79;
namespace inside = map_window_inside;
constexpr int16_t title_middle_col = 67;

constexpr int16_t frame_attr = 22; // brown on blue
constexpr int16_t title_attr = 48; // black on cyan
constexpr int16_t terminal_frame_attr = 5;

// The terminal frame's top line and right edge, which the map window covered.
constexpr uint8_t frame_horizontal = 205; // ═
constexpr uint8_t frame_top_right = 187;  // ╗
constexpr uint8_t frame_vertical = 186;   // ║
constexpr int16_t terminal_frame_right = 78;

} // namespace

void draw_map_window(int16_t row, int16_t col) {
    if (!map_window_open) return;
    map_view = {row, col};
    save_screen_cursor();
    int16_t kept_attr = text_attr;
    for (int16_t s = inside::top; s <= inside::bottom; ++s) {
        int r = row + s - inside::centre_row;
        for (int16_t x = inside::left; x <= inside::right; ++x) {
            int m = col + x - inside::centre_col;
            bool centre =
                s == inside::centre_row && x >= inside::centre_col - 2 && x <= inside::centre_col;
            ViewCell cell = view_cell(r, m, centre);
            text_attr = cell.attr;
            put_char_at(0, s, x, cell.ch);
        }
    }
    restore_screen_cursor();
    text_attr = kept_attr;
}

void open_map_window() {
    save_text_attr();
    save_term_cursor();
    text_attr = frame_attr;
    draw_frame(frame_top, frame_left, frame_bottom, frame_right);
    text_attr = title_attr;
    int16_t name_length = int16_t(strnlen(settings.map_file_name, sizeof settings.map_file_name));
    // The title goes through the terminal window's own output, so a long name wraps onto the
    // terminal window's next line like any other text.
    term_goto(frame_top, int16_t(title_middle_col - name_length / 2));
    term_putc('<');
    term_puts(settings.map_file_name);
    term_putc('>');
    map_window_open = -1;
    restore_text_attr();
    restore_term_cursor();
}

void close_map_window() {
    save_text_attr();
    save_term_cursor();
    // One scroll by the full height would leave the last line; the second clears it too.
    scroll_region(frame_top, frame_bottom, frame_left, frame_right, 10);
    scroll_region(frame_top, frame_bottom, frame_left, frame_right, 1);
    text_attr = terminal_frame_attr;
    for (int16_t col = frame_left; col < terminal_frame_right; ++col) {
        term_goto(frame_top, col);
        write_char(frame_horizontal);
    }
    term_goto(frame_top, terminal_frame_right);
    write_char(frame_top_right);
    for (int16_t row = frame_top + 1; row <= frame_bottom; ++row) {
        term_goto(row, terminal_frame_right);
        write_char(frame_vertical);
    }
    restore_text_attr();
    restore_term_cursor();
    map_window_open = 0;
}

int16_t centre_on_current_sector() {
    int16_t row = 0;
    int16_t col = 0;
    if (!find_sector(current_sector, row, col)) return 0;
    draw_map_window(row, col);
    return -1;
}
