// Auto-mapping. After a move or a display request the game shows the sector: a line "Sector "
// with its number, a line "Port " naming the port and its class, a line "Warps lead to " with the
// neighbours. This reads the display as it arrives, follows the player with the map window and,
// with AUTOMAP on, writes the port's class mark after the sector's number and the neighbours'
// numbers into the six cells around it: the first warp to direction 1, the second to 2, and so
// on. A map that already agrees with the display is not touched.
#include "game/auto_map.h"

#include <cstdio>
#include <cstring>

#include "common/incoming_line.h"
#include "common/settings.h"
#include "common/tokens.h"
#include "console/screen.h"
#include "console/term_window.h"
#include "game/game_mode.h"
#include "game/pumps.h"
#include "map/map_store.h"
#include "map/map_view.h"
#include "map/sector_lookup.h"

namespace {

constexpr char port_class_marks[] = {'%', '!', '@', '#', '+'}; // classes 0 to 4
constexpr int warp_capacity = 9;
constexpr int hex_directions = 6;

// Where the map window shows the centred sector: its last digit at row 5, column 69.
constexpr int16_t window_centre_row = 5;
constexpr int16_t window_centre_col = 69;

// Neighbour cells are written only within the part of the map the program edits.
constexpr int16_t first_cell_row = 1;
constexpr int16_t last_cell_row = 150;
constexpr int16_t first_cell_col = 1;
constexpr int16_t last_cell_col = 170;

constexpr int16_t automap_attr = 10;

// The port's class from the port line in work_line: the number after the last word "class", 0
// when no digits follow it, -1 when the line has no such word.
int16_t port_class() {
    int16_t found = -1;
    while (next_word_token()) {
        if (strcmp(token, "class") == 0) {
            next_number_token();
            found = token_value();
        }
    }
    return found;
}

void mark_port(int16_t row, int16_t col, int16_t port_class) {
    // A class the game does not have gets no mark: nothing is written rather than a guess.
    if (port_class < 0 || port_class >= int16_t(sizeof port_class_marks)) return;
    char mark = port_class_marks[port_class];
    save_text_attr();
    text_attr = automap_attr;
    // A number at the very end of its row has no cell for a mark: the row's end stays.
    if (is_text_position(row, col + 1)) map_lines[row][col + 1] = mark;
    put_char_at(0, window_centre_row, window_centre_col + 1, uint8_t(mark));
    restore_text_attr();
}

void place_neighbours(int16_t row, int16_t col, const int16_t* warps) {
    save_text_attr();
    text_attr = automap_attr;
    for (int16_t direction = 1; direction <= hex_directions; ++direction) {
        int16_t warp = warps[direction - 1];
        int16_t near_row = row;
        int16_t near_col = col;
        neighbour_position(direction, row, col, near_row, near_col);
        if (near_row < first_cell_row || near_row > last_cell_row) continue;
        if (near_col < first_cell_col || near_col > last_cell_col) continue;
        if (read_sector_at(near_row, near_col) == warp) continue;
        write_sector_at(near_row, near_col, warp);
        char shown[8];
        snprintf(shown, sizeof shown, "%3d", int(warp));
        put_string_at(0, int16_t(window_centre_row + near_row - row),
                      int16_t(window_centre_col - 2 + near_col - col), shown);
    }
    restore_text_attr();
}

} // namespace

void auto_map_sector() {
    // The lines before the display (the echo of the command, a blank line) are passed over.
    for (;;) {
        read_reply_line();
        if (line_is("You can't get there from here!")) return;
        if (line_is("Sector ")) break;
    }
    if (!next_number_token()) return;
    current_sector = token_value();

    int16_t row = 0;
    int16_t col = 0;
    if (!find_sector(current_sector, row, col)) return;
    draw_map_window(row, col);

    if (!wait_for_prompt("Port ")) return;
    read_reply_line();
    int16_t found_class = port_class();
    if (settings.automap && found_class >= 0) mark_port(row, col, found_class);

    if (!wait_for_prompt("Warps lead to ")) return;
    read_reply_line();
    term_putc('\n');
    int16_t warps[warp_capacity] = {};
    int warp_count = 0;
    // Only the first six are placed; a longer list is read up to the room it has.
    while (warp_count < warp_capacity && next_number_token()) warps[warp_count++] = token_value();
    if (!settings.automap || warp_count < hex_directions) return;
    place_neighbours(row, col, warps);
}
