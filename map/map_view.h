// The two map views: the map window in the top right corner of page 0, and the full-screen map on
// page 1, both centred on map_view.
//
// The map window's frame spans rows 0 to 10, columns 57 to 79; its inside (rows 1 to 9, columns
// 58 to 78) shows map rows centre - 4 to centre + 4 and map columns centre - 11 to centre + 9, the
// centre cell at row 5, columns 67 to 69. The full-screen map shows 25 rows of 69 columns with
// the centre cell at row 12, columns 34 to 36. Both are redrawn whole on every call, cell by
// cell through put_char_at; only draw_map_window, and only while the window is open, moves the
// centre.
#pragma once

#include <cstdint>

#include "common/map_state.h"

void draw_map_window(int16_t row, int16_t col);
void open_map_window();
void close_map_window();
int16_t centre_on_current_sector();
void show_full_map();
