// The colour text adapter in 80 x 25 mode: two pages of cells (character, attribute), a cursor for
// each page, the shown page and the mode number, with the video BIOS operations on them.
//
// Cells are stored as the program wrote them. A shown mouse pointer is an overlay that the mouse
// driver places on one cell of page 0: reading page 0 (memory_word, shown_cell) gives that cell as
// (cell AND screen mask) XOR cursor mask, the way a DOS driver draws its software cursor into text
// memory. Because the cell beneath is never overwritten, whatever the program writes under the
// pointer is kept and shows again when the pointer moves on or is hidden.
//
// A page keeps its rows in any order: a map from screen row to stored row, so a scroll reorders
// the map instead of copying the rows (the console's scroll moves 2000 cells a line, a game
// window's 1700), and puts back only the few cells beside a rectangle narrower than the screen.
// Each row is stored whole, so a row's cells stay together.
//
// generation() changes with every change a viewer could see: a cell of the shown page, the shown
// page, page 0's cursor, the mode, the pointer.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace pc {

class TextVideo {
  public:
    static constexpr int rows = 25;
    static constexpr int cols = 80;
    static constexpr int pages = 2;
    static constexpr uint8_t blank_attr = 7;

    struct Cell {
        uint8_t ch = ' ';
        uint8_t attr = blank_attr;
    };
    struct Pointer {
        bool shown = false;
        int row = 0;
        int col = 0;
        uint16_t screen_mask = 0xFFFF;
        uint16_t cursor_mask = 0;
    };

    TextVideo();

    // 00h: the mode AND 7 becomes current; every page is blanked in attribute 7 with its cursor
    // at the top left, and page 0 is shown.
    void set_mode(uint8_t mode);
    uint8_t mode() const { return mode_; }

    void set_cursor(int page, int row, int col);
    int cursor_row(int page) const { return valid_page(page) ? pages_[page].cursor_row : 0; }
    int cursor_col(int page) const { return valid_page(page) ? pages_[page].cursor_col : 0; }

    void select_page(int page);
    int shown_page() const { return shown_; }

    // 06h (lines >= 0) and 07h (lines < 0, scrolling down by -lines) on page: the rectangle, bounds
    // inclusive and clamped to the screen, moves by the lines; what comes free is blank in
    // blank_attr. 0 lines, or as many as the rectangle has rows, blanks it all.
    void scroll(int page, int lines, uint8_t blank_attr, int top, int left, int bottom, int right);

    // 09h: count copies of ch in attr from the page's cursor on, along the rows to the end of the
    // page at most; the cursor does not move. A program writes its text a cell at a time: one
    // copy is a single store.
    void write_at_cursor(int page, uint8_t ch, uint8_t attr, int count) {
        if (count != 1 || !valid_page(page)) return write_run(page, ch, attr, count);
        Page& p = pages_[page];
        if (!on_screen(p.cursor_row, p.cursor_col)) return;
        p.row(p.cursor_row)[p.cursor_col] = Cell{ch, attr};
        touched(page);
    }

    // Direct cell access as stored (no pointer), for the console and for tests.
    Cell cell(int page, int row, int col) const;
    void put(int page, int row, int col, Cell cell);
    // A whole row as stored (no pointer), for checks that compare rows; empty off the screen.
    std::span<const Cell> row_cells(int page, int row) const {
        if (!valid_page(page) || row < 0 || row >= rows) return {};
        return {pages_[page].row(row), std::size_t(cols)};
    }

    // Page 0's memory word at a byte offset (row * 160 + col * 2), the pointer drawn in. Offsets
    // beyond the page read as a blank in attribute 7, like the memory of unused pages.
    uint16_t memory_word(uint16_t offset) const;
    // The shown page's cell as a viewer sees it, the pointer drawn in when page 0 is shown.
    Cell shown_cell(int row, int col) const;

    void set_pointer(const Pointer& pointer);
    // The pointer shown or hidden where it stands.
    void show_pointer(bool shown) {
        if (pointer_.shown == shown) return;
        pointer_.shown = shown;
        if (shown_ == 0) ++generation_;
    }
    const Pointer& pointer() const { return pointer_; }

    uint64_t generation() const { return generation_; }

  private:
    // A blank page's cells, copied in one block (a cell at a time costs a new machine dear under
    // the fuzz build's sanitizers).
    static std::array<Cell, rows * cols> blank_cells();

    struct Page {
        std::array<Cell, rows* cols> cells = blank_cells();
        std::array<uint8_t, rows> stored_row = in_order(); // where each screen row is stored
        int cursor_row = 0;
        int cursor_col = 0;

        // Every cell access goes through here, so it is inlined even where the sanitizers make
        // the compiler think it too dear.
        [[gnu::always_inline]] Cell* row(int screen_row) {
            return &cells[std::size_t(stored_row[screen_row] * cols)];
        }
        [[gnu::always_inline]] const Cell* row(int screen_row) const {
            return &cells[std::size_t(stored_row[screen_row] * cols)];
        }
    };

    static constexpr std::array<uint8_t, rows> in_order() {
        std::array<uint8_t, rows> order{};
        for (int row = 0; row < rows; ++row) order[std::size_t(row)] = uint8_t(row);
        return order;
    }

    static bool valid_page(int page) { return page >= 0 && page < pages; }
    static bool on_screen(int row, int col) {
        return row >= 0 && row < rows && col >= 0 && col < cols;
    }
    Cell with_pointer(int row, int col, Cell stored) const;
    static void turn_rows(Page& p, bool up, int top, int left, int bottom, int right, int by);
    static void copy_rows(Page& p, bool up, int top, int left, int bottom, int right, int by);
    void write_run(int page, uint8_t ch, uint8_t attr, int count);
    void touched(int page) {
        if (page == shown_) ++generation_;
    }

    std::array<Page, pages> pages_{};
    uint8_t mode_ = 3;
    int shown_ = 0;
    Pointer pointer_{};
    uint64_t generation_ = 1;
};

} // namespace pc
