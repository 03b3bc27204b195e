/*
 * Tests, steps between and lists the cells of the map template, all from plain arithmetic on rows
 * and columns.
 */
#include "sim/grid.h"

namespace sim {

namespace {

bool is_first_group_row(int row) {
    return (row - 1) % 4 == 0;
}

} // namespace

bool is_template_cell(Cell cell) {
    if (cell.row < 1 || cell.row > 99 || cell.row % 2 == 0) return false;
    const int first_column = is_first_group_row(cell.row) ? 7 : 4;
    const int last_column = is_first_group_row(cell.row) ? 121 : 118;
    // Sector 1 at row 49, column 67 passes: 48 % 4 is 0, so its row starts at 7, and 67 - 7 = 60
    // divides by 6.
    return cell.column >= first_column && cell.column <= last_column &&
           (cell.column - first_column) % 6 == 0;
}

Cell neighbour_cell(Cell cell, int direction) {
    // The direction must be 1 to 6 to index the table. The result can lie off the template, as
    // from column 121 to 127.
    const Cell offset = direction_offsets[static_cast<std::size_t>(direction - 1)];
    return {cell.row + offset.row, cell.column + offset.column};
}

std::vector<Cell> template_cells() {
    std::vector<Cell> cells;
    cells.reserve(template_cell_count);
    for (int row = 1; row <= 99; row += 2) {
        const int first_column = is_first_group_row(row) ? 7 : 4;
        for (int i = 0; i < 20; ++i) cells.push_back({row, first_column + 6 * i});
    }
    return cells;
}

} // namespace sim
