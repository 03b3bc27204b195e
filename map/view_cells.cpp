// The shown-cell rule and the colour table of the map views.
#include "map/view_cells.h"

#include "map/map_store.h"

namespace {

struct MarkColour {
    uint8_t ch;
    uint8_t attr;
};

// The port marks that stand out in a view; '+' (class 4) and everything else is drawing colour.
constexpr MarkColour mark_colours[] = {
    {'!', 13}, // light magenta
    {'#', 9},  // light blue
    {'%', 12}, // light red
    {'*', 12}, // light red, a mark of the player's own
    {'@', 10}, // light green
};

constexpr uint8_t drawing_attr = 6; // brown

bool is_shown(int row, int col) {
    return is_map_row(row) && col >= 0 && col <= map_line_length(int16_t(row));
}

} // namespace

uint8_t view_attr_of(uint8_t ch) {
    for (const MarkColour& mark : mark_colours)
        if (mark.ch == ch) return mark.attr;
    return drawing_attr;
}

ViewCell view_cell(int row, int col, bool centre) {
    uint8_t ch = is_shown(row, col) ? uint8_t(map_lines[row][col]) : uint8_t(' ');
    return {ch, centre ? centre_cell_attr : view_attr_of(ch)};
}
