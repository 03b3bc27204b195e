// The colour text adapter in 80 x 25 mode: two pages of cells (character, attribute), a cursor for
// each page, the shown page and the mode number, with the video BIOS operations on them.
//
// Cells are stored as the program wrote them. A shown mouse pointer is an overlay that the mouse
// driver places on one cell of page 0: reading page 0 (memory_word, shown_cell) gives that cell as
// (cell AND screen mask) XOR cursor mask, the way a DOS driver draws its software cursor into text
// memory. Because the cell beneath is never overwritten, whatever the program writes under the
// pointer is kept and shows again when the pointer moves on or is hidden.
//
// A page keeps its rows in any order, and in bands of columns each with an order of its own: for
// each band a map from screen row to stored row. A scroll turns the maps of the bands its
// rectangle spans, cutting a band at the rectangle's edges first (the new band starts with the
// order of the one it was cut from), so no cell moves but the ones that come free, which are
// blanked (the console's scroll would move 2000 cells a line, a game window's 1700, and the rows
// beside a map window 560). A cell is stored in the row its band's map names, in its own column.
// Beyond a few bands the page is put back in order, every row whole, and cut afresh.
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

    // Inlined into the request, which a program makes after every character it writes.
    [[gnu::always_inline]] void set_cursor(int page, int row, int col) {
        if (!valid_page(page)) return;
        Page& p = pages_[page];
        if (p.cursor_row == row && p.cursor_col == col) return;
        p.cursor_row = row;
        p.cursor_col = col;
        if (page == 0) ++generation_;
    }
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
    [[gnu::always_inline]] void write_at_cursor(int page, uint8_t ch, uint8_t attr, int count) {
        if (count != 1 || !valid_page(page)) return write_run(page, ch, attr, count);
        Page& p = pages_[page];
        if (!on_screen(p.cursor_row, p.cursor_col)) return;
        *p.at(p.cursor_row, p.cursor_col) = Cell{ch, attr};
        touched(page);
    }

    // Direct cell access as stored (no pointer), for the console and for tests.
    Cell cell(int page, int row, int col) const;
    void put(int page, int row, int col, Cell cell);
    // The cells stored together from a cell on, to the end of its band of columns (no pointer), for
    // checks that compare cells a run at a time; empty off the screen.
    [[gnu::always_inline]] std::span<const Cell> stored_run(int page, int row, int col) const {
        if (!valid_page(page) || !on_screen(row, col)) return {};
        const Page& p = pages_[page];
        const int end = p.band_start[std::size_t(p.band_of_col[std::size_t(col)]) + 1];
        return {p.at(row, col), std::size_t(end - col)};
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

    static constexpr int max_bands = 8;

    struct Page {
        std::array<Cell, rows* cols> cells = blank_cells();
        // Band b spans the columns band_start[b] to band_start[b + 1] - 1; where each screen row
        // of band b is stored is stored_row[b][row]. The bands not in use keep the rows in order.
        std::array<std::array<uint8_t, rows>, max_bands> stored_row = all_in_order();
        std::array<uint8_t, cols> band_of_col{};
        std::array<uint8_t, max_bands + 1> band_start = one_band();
        int band_count = 1;
        int cursor_row = 0;
        int cursor_col = 0;

        // Every cell access goes through here, so it is inlined even where the sanitizers make
        // the compiler think it too dear.
        [[gnu::always_inline]] Cell* at(int row, int col) {
            const int band = band_of_col[std::size_t(col)];
            return &cells[std::size_t(stored_row[std::size_t(band)][std::size_t(row)] * cols +
                                      col)];
        }
        [[gnu::always_inline]] const Cell* at(int row, int col) const {
            const int band = band_of_col[std::size_t(col)];
            return &cells[std::size_t(stored_row[std::size_t(band)][std::size_t(row)] * cols +
                                      col)];
        }
        // The first and last column of band b.
        [[gnu::always_inline]] int band_from(int b) const { return band_start[std::size_t(b)]; }
        [[gnu::always_inline]] int band_to(int b) const {
            return band_start[std::size_t(b) + 1] - 1;
        }
    };

    static constexpr std::array<std::array<uint8_t, rows>, max_bands> all_in_order() {
        std::array<std::array<uint8_t, rows>, max_bands> maps{};
        for (auto& order : maps)
            for (int row = 0; row < rows; ++row) order[std::size_t(row)] = uint8_t(row);
        return maps;
    }
    static constexpr std::array<uint8_t, max_bands + 1> one_band() {
        std::array<uint8_t, max_bands + 1> starts{};
        for (std::size_t b = 1; b < starts.size(); ++b) starts[b] = uint8_t(cols);
        return starts;
    }

    static bool valid_page(int page) { return page >= 0 && page < pages; }
    static bool on_screen(int row, int col) {
        return row >= 0 && row < rows && col >= 0 && col < cols;
    }
    Cell with_pointer(int row, int col, Cell stored) const;
    static void reset_bands(Page& p);
    static void cut_band(Page& p, int col);
    static void put_in_order(Page& p);
    static void fill(Page& p, int row, int from_col, int to_col, Cell cell);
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
