// The map views' shared state: the centre of the views, whether the map window is shown (the
// terminal window's scroll leaves its rows out), and the window's inside. Defined in map/.
#pragma once

#include <cstdint>

struct MapPosition {
    int16_t row = -1;
    int16_t col = -1;
};

// The map window's inside on page 0, and the screen cell that shows map_view (the last column of
// the centre cell).
namespace map_window_inside {
inline constexpr int16_t top = 1;
inline constexpr int16_t bottom = 9;
inline constexpr int16_t left = 58;
inline constexpr int16_t right = 78;
inline constexpr int16_t centre_row = 5;
inline constexpr int16_t centre_col = 69;
} // namespace map_window_inside

extern MapPosition map_view;    // (-1, -1) until first set
extern int16_t map_window_open; // -1 while the map window is shown

// The window closed and no centre yet, as at start.
void reset_map_window_state();
