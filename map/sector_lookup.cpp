// Sector numbers in map_lines: the search by number, the hex-grid neighbour offsets, and reading
// and writing the three-column cells that hold the numbers right-aligned.
#include "map/sector_lookup.h"

#include <cstring>

#include "common/incoming_line.h"
#include "common/tokens.h"
#include "map/map_store.h"

namespace {

struct Step {
    int16_t rows;
    int16_t cols;
};

// Directions 1 to 6, counter-clockwise from the right; each one's opposite is three further on.
constexpr Step neighbour_steps[6] = {{0, 6}, {-2, 3}, {-2, -3}, {0, -6}, {2, -3}, {2, 3}};

constexpr int cell_width = 3;

bool is_digit(char ch) {
    return ch >= '0' && ch <= '9';
}

} // namespace

int16_t find_sector(int16_t number, int16_t& row, int16_t& col) {
    for (int r = 0; is_map_row(r); ++r) {
        // A row is at most 171 bytes with its NUL, so it always fits work_line.
        static_assert(map_row_bytes <= sizeof work_line);
        memcpy(work_line, map_lines[r], map_row_bytes);
        scan_cursor = 0;
        while (next_number_token()) {
            if (token_value() == number) {
                row = int16_t(r);
                col = int16_t(scan_cursor - 1);
                return -1;
            }
        }
    }
    return 0;
}

void neighbour_position(int16_t direction, int16_t row, int16_t col, int16_t& out_row,
                        int16_t& out_col) {
    if (direction < 1 || direction > 6) return;
    const Step& step = neighbour_steps[direction - 1];
    out_row = int16_t(row + step.rows);
    out_col = int16_t(col + step.cols);
}

int16_t read_sector_at(int16_t row, int16_t col) {
    int value = 0;
    bool seen = false;
    for (int k = col - (cell_width - 1); k <= col; ++k) {
        if (!is_text_position(row, k)) continue;
        char ch = map_lines[row][k];
        if (!is_digit(ch)) continue;
        value = value * 10 + (ch - '0');
        seen = true;
    }
    return seen ? int16_t(value) : int16_t(-1);
}

void write_sector_at(int16_t row, int16_t col, int16_t number) {
    // A number of four digits has no cell to go in; writing part of it would name another sector.
    if (number < 0 || number > 999) return;
    // The whole cell must lie before the row's LF, so a write never moves where a line ends.
    if (!is_text_position(row, col - (cell_width - 1)) || !is_text_position(row, col)) return;
    char* cell = &map_lines[row][col - (cell_width - 1)];
    cell[0] = number >= 100 ? char('0' + number / 100) : ' ';
    cell[1] = number >= 10 ? char('0' + number / 10 % 10) : ' ';
    cell[2] = char('0' + number % 10);
}
