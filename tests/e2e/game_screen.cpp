/*
 * Turns captures of the pane into terminal text, and computes the map rows a test expects.
 * terminal_row cuts one screen row down to the text area; last_terminal_line and
 * last_line_containing scan with it from the bottom up, and wait_for_last_line repeats that on
 * fresh captures. find_number works on whole rows instead, because a click needs screen
 * coordinates.
 */
#include "tests/e2e/game_screen.h"

#include <chrono>
#include <thread>

namespace e2e {

namespace {

// Rows and columns here count from 0, as in a capture; find_number adds 1 to its results.
constexpr int first_text_row = 1;
constexpr int last_text_row = 22;
constexpr int first_text_column = 2;
constexpr int map_window_column = 57;
constexpr int last_text_column = 77;

std::string trim_right(std::string text) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

} // namespace

std::string terminal_row(const std::vector<std::string>& screen, int row) {
    if (row < 0 || static_cast<std::size_t>(row) >= screen.size()) return {};
    // Decoded so that an index counts characters: frame glyphs take several bytes in UTF-8.
    std::u32string cells = utf8_to_u32(screen[static_cast<std::size_t>(row)]);
    // Rows the map window covers end where it begins; the others at the frame.
    const int end = row <= 10 ? map_window_column : last_text_column + 1;
    // A captured row may be shorter than the window, so it is padded before the cut. Row 5 yields
    // columns 2 to 56, row 15 columns 2 to 77.
    if (cells.size() < static_cast<std::size_t>(end))
        cells.resize(static_cast<std::size_t>(end), U' ');
    return trim_right(u32_to_utf8(cells.substr(first_text_column, end - first_text_column)));
}

std::string last_terminal_line(const TmuxSession& pane) {
    const std::vector<std::string> screen = pane.capture();
    for (int row = last_text_row; row >= first_text_row; --row) {
        std::string text = terminal_row(screen, row);
        if (!text.empty()) return text;
    }
    return {};
}

bool wait_for_last_line(const TmuxSession& pane, const std::string& prefix, int timeout_ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        // Checked before the deadline, so even a timeout of 0 looks at the screen once.
        if (last_terminal_line(pane).rfind(prefix, 0) == 0) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

std::string last_line_containing(const TmuxSession& pane, const std::string& text) {
    const std::vector<std::string> screen = pane.capture();
    for (int row = last_text_row; row >= first_text_row; --row) {
        std::string line = terminal_row(screen, row);
        if (line.find(text) != std::string::npos) return line;
    }
    return {};
}

std::pair<int, int> find_number(const TmuxSession& pane, const std::string& row_text, int number) {
    const std::vector<std::string> rows = pane.capture();
    const std::u32string wanted = utf8_to_u32(std::to_string(number));
    const auto is_digit = [](char32_t c) { return c >= U'0' && c <= U'9'; };
    for (std::size_t r = 0; r < rows.size(); ++r) {
        if (rows[r].find(row_text) == std::string::npos) continue;
        const std::u32string row = utf8_to_u32(rows[r]);
        for (std::size_t at = row.find(wanted); at != std::u32string::npos;
             at = row.find(wanted, at + 1)) {
            const std::size_t after = at + wanted.size();
            // Digits on either side rule a match out: looking for 27 must not stop inside 272. The
            // number must also end before column 57, which keeps map window cells from matching.
            const bool alone = (at == 0 || !is_digit(row[at - 1])) &&
                               (after >= row.size() || !is_digit(row[after]));
            if (alone && after <= static_cast<std::size_t>(map_window_column)) {
                return {static_cast<int>(at) + 1, static_cast<int>(r) + 1};
            }
        }
    }
    return {0, 0};
}

std::string right_aligned(int number) {
    std::string text = std::to_string(number);
    // The size test comes first because 3 - size is unsigned and would wrap for longer numbers.
    return std::string(text.size() < 3 ? 3 - text.size() : 0, ' ') + text;
}

void apply_display(std::vector<std::string>& rows, int row, int col, char mark,
                   const std::vector<int>& warps) {
    // col is the number's last digit, so the mark goes one cell to its right. The caller must pass
    // rows large enough for every step, as nothing is checked here.
    rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(col + 1)] = mark;
    if (warps.size() < hex_steps.size()) return;
    for (std::size_t d = 0; d < hex_steps.size(); ++d) {
        const auto [rows_step, cols_step] = hex_steps[d];
        // Each warp fills three cells ending at its step. From (49, 67), direction 2 steps (-2,
        // 3), so 272 lands in row 47, columns 68 to 70. Numbers up to 999 keep the row length
        // unchanged.
        rows[static_cast<std::size_t>(row + rows_step)].replace(
            static_cast<std::size_t>(col + cols_step - 2), 3, right_aligned(warps[d]));
    }
}

} // namespace e2e
