// The two map views: the map window in the top right corner of page 0, and the full-screen map on
// page 1, both centred on map_view.
#pragma once

#include <cstdint>

struct MapPosition {
    int16_t row = -1;
    int16_t col = -1;
};

extern MapPosition map_view;     // (-1, -1) until first set
extern int16_t map_window_open; // -1 while the map window is shown

void draw_map_window(int16_t row, int16_t col);
void open_map_window();
void close_map_window();
int16_t centre_on_current_sector();
void show_full_map();
