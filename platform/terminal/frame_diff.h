// What must be drawn to bring the terminal from the frame it shows to the machine's shown page.
//
// A frame is the 80 x 25 cells of the shown page (a shown mouse pointer included) as last drawn.
// frame_changes compares it with the new one and gives the changed cells as runs along a row, so
// the screen copies only what differs: text that arrives a line at a time touches a row or two,
// not the whole page. Pure: no I/O, no curses, nothing kept between calls.
#pragma once

#include <array>
#include <cstddef>
#include <vector>

#include "platform/pc.h"
#include "platform/pc/machine.h"

namespace pc {

struct Frame {
    using Cell = Machine::ShownCell;
    std::array<Cell, screen_rows * screen_cols> cells{};

    Cell& at(int row, int col) { return cells[size_t(row * screen_cols + col)]; }
    const Cell& at(int row, int col) const { return cells[size_t(row * screen_cols + col)]; }
};

// Cells changed side by side in one row: columns col to col + length - 1.
struct CellRun {
    int row = 0;
    int col = 0;
    int length = 0;

    bool operator==(const CellRun&) const = default;
};

// The runs that differ between shown and next, row by row from the top, left to right; with
// everything (the terminal's contents unknown, as after a clear), one run a row. Replaces out.
void frame_changes(const Frame& shown, const Frame& next, bool everything,
                   std::vector<CellRun>& out);

} // namespace pc
