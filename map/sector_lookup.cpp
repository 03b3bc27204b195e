// Sector numbers in map_lines: the search by number, the hex-grid neighbour offsets, and reading
// and writing the three-column cells that hold the numbers right-aligned.
#include "map/sector_lookup.h"

#include <algorithm>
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

// The search's numbers are the scanner's number tokens of a row copied into work_line. A row is
// at most 171 bytes with its NUL, so it always fits work_line.
static_assert(map_row_bytes <= sizeof work_line);
constexpr int token_digits = int(sizeof token) - 1;

void load_scanner(int r) {
    memcpy(work_line, map_lines[r], map_row_bytes);
    scan_cursor = 0;
}

// The scanner's search of row r, as it was: the row in work_line, token after token.
bool scan_row(int r, int16_t number, int16_t& col) {
    load_scanner(r);
    while (next_number_token()) {
        if (token_value() == number) {
            col = int16_t(scan_cursor - 1);
            return true;
        }
    }
    return false;
}

// Where the row's text ends (its NUL or LF), or -1 when neither comes within the row.
int text_end(const char* text) {
    const void* end = memchr(text, '\0', map_row_bytes);
    const int nul = end ? int(static_cast<const char*>(end) - text) : -1;
    const void* lf = memchr(text, '\n', nul < 0 ? map_row_bytes : size_t(nul));
    return lf ? int(static_cast<const char*>(lf) - text) : nul;
}

// The same search read straight from the row (the search goes through every row of the map for
// every sector display). A match leaves the scanner as the scanner's own search would: the row in
// work_line, the matching run in token (its first 99 digits) and scan_cursor after it.
bool search_row(int r, int end, int16_t number, int16_t& col) {
    const char* text = map_lines[r];
    for (int at = 0; at < end;) {
        if (!is_digit(text[at])) {
            ++at;
            continue;
        }
        const int start = at;
        uint16_t value = 0; // the value of the digits token keeps, as token_value reads them
        for (; at < end && is_digit(text[at]); ++at) {
            if (at - start < token_digits) value = uint16_t(value * 10u + unsigned(text[at] - '0'));
        }
        if (int16_t(value) == number) {
            load_scanner(r);
            const int kept = std::min(at - start, token_digits);
            memcpy(token, text + start, size_t(kept));
            token[kept] = '\0';
            scan_cursor = int16_t(at);
            col = int16_t(at - 1);
            return true;
        }
    }
    return false;
}

} // namespace

int16_t find_sector(int16_t number, int16_t& row, int16_t& col) {
    int last_end = -1; // where the last row searched ended, -1 when the scanner searched it
    int r = 0;
    for (; is_map_row(r); ++r) {
        last_end = text_end(map_lines[r]);
        // A row without its end (never one the loader made) goes through the scanner, which
        // reads on into what work_line held before.
        if (last_end < 0 ? scan_row(r, number, col) : search_row(r, last_end, number, col)) {
            row = int16_t(r);
            return -1;
        }
    }
    // No match: the scanner rests on the last row's end, as after the scanner's own search.
    if (r > 0 && last_end >= 0) {
        load_scanner(r - 1);
        scan_cursor = int16_t(last_end);
        token[0] = '\0';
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
