// F6: asks for a sector number, centres the map window on that sector and says how far north or
// south and east or west of the player's sector it lies, in map rows and columns ("parsecs").
#include "map/distance_query.h"

#include <cstdio>
#include <cstdlib>

#include "common/game_state.h"
#include "common/incoming_line.h"
#include "console/keyboard.h"
#include "console/term_window.h"
#include "map/map_view.h"
#include "map/sector_lookup.h"

namespace {

constexpr int16_t answer_bytes = 80;

// The standard decimal conversion: leading blanks and tabs, an optional sign, digits up to the
// first other character, wrapping to a signed 16-bit value; no digits give 0.
int16_t line_number(const char* text) {
    while (*text == ' ' || *text == '\t') ++text;
    bool negative = *text == '-';
    if (*text == '-' || *text == '+') ++text;
    uint16_t value = 0;
    for (; *text >= '0' && *text <= '9'; ++text)
        value = uint16_t(value * 10u + unsigned(*text - '0'));
    return int16_t(negative ? uint16_t(0u - value) : value);
}

const char* row_word(int there, int here) {
    if (there < here) return "North: ";
    if (there > here) return "South: ";
    return "Same Latitude: ";
}

const char* col_word(int there, int here) {
    if (there < here) return "West: ";
    if (there > here) return "East: ";
    return "Same Longitude: ";
}

} // namespace

void sector_distance_query() {
    char buffer[answer_bytes] = {};
    term_putc('\n');
    term_puts("Sector number ");
    read_line(buffer, answer_bytes);
    int16_t asked = line_number(buffer);

    // Without the player's own sector in the map, distances count from the map's top left corner.
    int16_t here_row = 0;
    int16_t here_col = 0;
    find_sector(current_sector, here_row, here_col);

    int16_t there_row = 0;
    int16_t there_col = 0;
    if (find_sector(asked, there_row, there_col)) {
        draw_map_window(there_row, there_col);
        snprintf(buffer, sizeof buffer, "Sector %d from here is %s%d, %s%d parsecs\n", asked,
                 row_word(there_row, here_row), abs(there_row - here_row),
                 col_word(there_col, here_col), abs(there_col - here_col));
        term_puts(buffer);
    } else {
        term_puts("\nNot Found\n");
    }
    // The game's current line, normally its prompt, shown again so the player can go on typing.
    term_puts(incoming_line);
}
