// The in-memory map and its file: rows of text as read from the map file (each with its LF if it
// had one, then a NUL), loaded once at start-up and written back at shutdown.
#pragma once

#include <cstdint>

inline constexpr int map_rows = 152;
inline constexpr int map_row_bytes = 172;

extern char map_lines[map_rows][map_row_bytes];

void load_map();
void save_map();
void create_map_template();
int16_t map_line_length(int16_t row);
