/*
 * Compares two frames a whole row at a time, then cell by cell where a row differs, to list the
 * stretches to redraw.
 */
#include "platform/terminal/frame_diff.h"

#include <cstring>

namespace pc {

namespace {

// Padding inside a cell could make memcmp report equal cells as different.
static_assert(sizeof(Frame::Cell) == 2, "a row of cells compares as bytes");

bool same_row(const Frame& a, const Frame& b, int row) {
    return std::memcmp(&a.at(row, 0), &b.at(row, 0), screen_cols * sizeof(Frame::Cell)) == 0;
}

bool same(Frame::Cell a, Frame::Cell b) {
    return a.ch == b.ch && a.attr == b.attr;
}

} // namespace

void frame_changes(const Frame& shown, const Frame& next, bool everything,
                   std::vector<CellRun>& out) {
    out.clear();
    for (int row = 0; row < screen_rows; ++row) {
        // shown is not read here, so its contents may be stale.
        if (everything) {
            out.push_back(CellRun{row, 0, screen_cols});
            continue;
        }
        if (same_row(shown, next, row)) continue; // most rows, most frames
        for (int col = 0; col < screen_cols;) {
            if (same(shown.at(row, col), next.at(row, col))) {
                ++col;
                continue;
            }
            // An unchanged cell ends the run: changes at columns 3, 4 and 6 give start 3 length 2,
            // then start 6 length 1.
            const int start = col;
            while (col < screen_cols && !same(shown.at(row, col), next.at(row, col))) ++col;
            out.push_back(CellRun{row, start, col - start});
        }
    }
}

} // namespace pc
