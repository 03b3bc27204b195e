// What a map view shows at a map position, and in which colour: the one rule that the map window,
// the full-screen map and nothing else share.
//
// A position shows its character when it lies in a map row at a column not after
// map_line_length (before the row's LF); every other position shows a blank. The centre cell of a
// view is always yellow; the port marks have colours of their own, and the rest is brown.
#pragma once

#include <cstdint>

struct ViewCell {
    uint8_t ch;
    uint8_t attr;
};

inline constexpr uint8_t centre_cell_attr = 14;

// The attribute a view gives a character outside its centre cell: a port mark's colour, or the
// drawing's brown.
uint8_t view_attr_of(uint8_t ch);
// The character and attribute of map position (row, col) in a view; centre is true for the three
// columns of the view's centre cell.
ViewCell view_cell(int row, int col, bool centre);
