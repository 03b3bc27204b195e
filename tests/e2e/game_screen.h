// Reading navigor's game-mode screen in a pane, and the map changes auto-mapping should make.
//
// Game mode frames the terminal window (rows 1 to 22, text from column 2); the map window
// covers rows 0 to 10 from column 57 and shows map position (r, m) at row r - R + 5, column
// m - C + 69 when centred on (R, C). The last non-blank text row is the line the game is
// writing, usually a prompt waiting for its answer.
#pragma once

#include "tests/support/tmux_session.h"

#include <array>
#include <string>
#include <utility>
#include <vector>

namespace e2e {

using test_support::TmuxSession;
using test_support::u32_to_utf8;
using test_support::utf8_to_u32;

// A text row of the terminal window without the frame and margin, blanks at its end dropped.
std::string terminal_row(const std::vector<std::string>& screen, int row);
// The last non-blank text row of the terminal window.
std::string last_terminal_line(const TmuxSession& pane);
// Polls until the last text row begins with `prefix`.
bool wait_for_last_line(const TmuxSession& pane, const std::string& prefix, int timeout_ms);
// The last text row that holds `text`, or "".
std::string last_line_containing(const TmuxSession& pane, const std::string& text);
// The 1-based column and row of the first cell of `number` standing alone in a text row that
// holds `row_text`, left of the map window; {0, 0} when it is not shown.
std::pair<int, int> find_number(const TmuxSession& pane, const std::string& row_text, int number);

// Hex steps of the map's six directions, as (rows, columns), directions 1 to 6.
inline constexpr std::array<std::pair<int, int>, 6> hex_steps{
    {{0, 6}, {-2, 3}, {-2, -3}, {0, -6}, {2, -3}, {2, 3}}};

std::string right_aligned(int number); // "%3d"
// What auto-mapping writes into map rows for a sector at (row, col): the class mark after its
// number and, with six or more warps, the first six around it.
void apply_display(std::vector<std::string>& rows, int row, int col, char mark,
                   const std::vector<int>& warps);

} // namespace e2e
