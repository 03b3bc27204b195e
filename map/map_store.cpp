// The in-memory map and the measures of its rows that every map operation relies on.
#include "map/map_store.h"

#include <cstring>

char map_lines[map_rows][map_row_bytes] = {};

namespace {

// Rows 0 to 150 are the ones the loader may fill; row 151 stays empty as the store's end mark.
constexpr int last_loadable_row = map_rows - 2;

} // namespace

void reset_map_store_state() {
    memset(map_lines, 0, sizeof map_lines);
}

int16_t map_line_length(int16_t row) {
    if (row < 0 || row > last_loadable_row) return 0;
    return int16_t(int(strnlen(map_lines[row], map_row_bytes)) - 2);
}

int16_t map_text_length(int row) {
    if (row < 0 || row >= map_rows) return 0;
    const char* text = map_lines[row];
    int16_t length = 0;
    while (length < map_row_bytes && text[length] != '\0' && text[length] != '\n') ++length;
    return length;
}

bool is_map_row(int row) {
    return row >= 0 && row < map_rows && map_lines[row][0] != '\0';
}

bool is_text_position(int row, int col) {
    return is_map_row(row) && col >= 0 && col < map_text_length(row);
}
