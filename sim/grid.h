// The hexagonal grid the universe is laid on: the cells of the map template that the terminal
// program writes with INITMAP.
//
// A cell is named by the row and the column of the last of its three characters. The template
// has 25 "first group" rows (1, 5, ..., 97) whose cells end at columns 7, 13, ..., 121, and 25
// "third group" rows (3, 7, ..., 99) whose cells end at columns 4, 10, ..., 118: 1000 cells.
// Sector 1 stands at row 49, column 67. The six neighbours of a cell lie in the directions 1 to
// 6, counter-clockwise from the right; a sector lists its warps in that order so that
// auto-mapping, which places the d-th listed warp in direction d, fills the template correctly.
#pragma once

#include <array>
#include <vector>

namespace sim {

struct Cell {
    int row = 0;
    int column = 0;
    friend bool operator==(const Cell&, const Cell&) = default;
};

inline constexpr int direction_count = 6;
inline constexpr Cell sector_one_cell{49, 67};

// Row and column change of directions 1 to 6 (index 0 is direction 1).
inline constexpr std::array<Cell, direction_count> direction_offsets{{
    {0, +6},  // 1: right
    {-2, +3}, // 2: up and to the right
    {-2, -3}, // 3: up and to the left
    {0, -6},  // 4: left
    {+2, -3}, // 5: down and to the left
    {+2, +3}, // 6: down and to the right
}};

inline constexpr int template_cell_count = 1000;

bool is_template_cell(Cell cell);
Cell neighbour_cell(Cell cell, int direction); // direction 1 .. 6
// Every template cell, top row first, left to right.
std::vector<Cell> template_cells();
// A dense index for a template cell's position (row * 128 + column), for lookup tables.
inline constexpr int cell_key(Cell cell) {
    return cell.row * 128 + cell.column;
}
inline constexpr int cell_key_limit = 101 * 128;

} // namespace sim
