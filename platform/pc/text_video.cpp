#include "platform/pc/text_video.h"

#include <algorithm>
#include <cstring>

namespace pc {

namespace {

// A page blanked in attribute 7, copied whole over a page that is blanked (and in part over a row
// that a scroll blanks): one block copy instead of a store per cell, which a machine made afresh
// for every fuzz input feels.
constexpr std::array<TextVideo::Cell, TextVideo::rows * TextVideo::cols> blank_page{};

} // namespace

TextVideo::TextVideo() {
    set_mode(3);
}

void TextVideo::set_mode(uint8_t mode) {
    mode_ = mode & 7;
    for (Page& page : pages_) {
        page.cells = blank_page;
        page.stored_row = in_order();
        page.cursor_row = 0;
        page.cursor_col = 0;
    }
    shown_ = 0;
    ++generation_;
}

void TextVideo::set_cursor(int page, int row, int col) {
    if (!valid_page(page)) return;
    Page& p = pages_[page];
    if (p.cursor_row == row && p.cursor_col == col) return;
    p.cursor_row = row;
    p.cursor_col = col;
    if (page == 0) ++generation_;
}

int TextVideo::cursor_row(int page) const {
    return valid_page(page) ? pages_[page].cursor_row : 0;
}
int TextVideo::cursor_col(int page) const {
    return valid_page(page) ? pages_[page].cursor_col : 0;
}

void TextVideo::select_page(int page) {
    if (!valid_page(page) || page == shown_) return;
    shown_ = page;
    ++generation_;
}

void TextVideo::scroll(int page, int lines, uint8_t blank, int top, int left, int bottom,
                       int right) {
    if (!valid_page(page)) return;
    bottom = std::min(bottom, rows - 1);
    right = std::min(right, cols - 1);
    top = std::max(top, 0);
    left = std::max(left, 0);
    if (top > bottom || left > right) return;
    const int height = bottom - top + 1;
    const int shift = std::min(lines < 0 ? -lines : lines, height);
    const bool up = lines >= 0;
    const int by = shift == 0 ? height : shift;
    Page& p = pages_[page];
    const int width = right - left + 1;
    if (by < height) {
        if (width == cols)
            turn_rows(p, up, top, bottom, by);
        else
            copy_rows(p, up, top, left, bottom, right, by);
    }
    // Block copies, not a store per cell: under the fuzz build's sanitizers every turn of a loop
    // costs a dozen instructions, and the window blanks a row for every line it shows.
    const int first_free = up ? bottom + 1 - by : top;
    const std::size_t bytes = std::size_t(width) * sizeof(Cell);
    for (int row = first_free; row < first_free + by; ++row) {
        if (blank == blank_attr)
            std::memcpy(p.row(row) + left, blank_page.data(), bytes);
        else
            std::fill_n(p.row(row) + left, width, Cell{' ', blank});
    }
    touched(page);
}

// The stored rows of top to bottom turn round by the lines: the rows move as a scroll moves them,
// and the ones that come free are where the blank rows go.
void TextVideo::turn_rows(Page& p, bool up, int top, int bottom, int by) {
    auto* const first = p.stored_row.begin() + top;
    auto* const last = p.stored_row.begin() + bottom + 1;
    std::rotate(first, up ? first + by : last - by, last);
}

// Part of each row moves: a row at a time, each from another row, in the direction that never
// reads a row already overwritten.
void TextVideo::copy_rows(Page& p, bool up, int top, int left, int bottom, int right, int by) {
    const int kept = bottom - top + 1 - by;
    const int first_to = up ? top : top + by;
    const int first_from = up ? top + by : top;
    const std::size_t bytes = std::size_t(right - left + 1) * sizeof(Cell);
    for (int i = 0; i < kept; ++i) {
        const int k = up ? i : kept - 1 - i;
        std::memcpy(p.row(first_to + k) + left, p.row(first_from + k) + left, bytes);
    }
}

void TextVideo::write_run(int page, uint8_t ch, uint8_t attr, int count) {
    if (!valid_page(page) || count <= 0) return;
    Page& p = pages_[page];
    if (!on_screen(p.cursor_row, p.cursor_col)) return;
    // Along the rows from the cursor to the end of the page at most.
    int col = p.cursor_col;
    for (int row = p.cursor_row; row < rows && count > 0; ++row) {
        const int run = std::min(count, cols - col);
        std::fill_n(p.row(row) + col, run, Cell{ch, attr});
        count -= run;
        col = 0;
    }
    touched(page);
}

TextVideo::Cell TextVideo::cell(int page, int row, int col) const {
    if (!valid_page(page) || !on_screen(row, col)) return Cell{};
    return pages_[page].row(row)[col];
}

void TextVideo::put(int page, int row, int col, Cell cell) {
    if (!valid_page(page) || !on_screen(row, col)) return;
    pages_[page].row(row)[col] = cell;
    touched(page);
}

TextVideo::Cell TextVideo::with_pointer(int row, int col, Cell stored) const {
    if (!pointer_.shown || row != pointer_.row || col != pointer_.col) return stored;
    const uint16_t word = uint16_t(stored.attr << 8 | stored.ch);
    const uint16_t drawn = (word & pointer_.screen_mask) ^ pointer_.cursor_mask;
    return Cell{uint8_t(drawn & 0xFF), uint8_t(drawn >> 8)};
}

uint16_t TextVideo::memory_word(uint16_t offset) const {
    const int index = offset / 2;
    if (index >= rows * cols) return uint16_t(blank_attr << 8 | ' ');
    const int row = index / cols;
    const int col = index % cols;
    const Cell c = with_pointer(row, col, pages_[0].row(row)[col]);
    const uint16_t word = uint16_t(c.attr << 8 | c.ch);
    // An odd offset reads the word that straddles two cells, as memory would.
    if (offset % 2 == 0) return word;
    const uint16_t next = index + 1 < rows * cols ? memory_word(uint16_t(offset + 1)) : 0x0720;
    return uint16_t((word >> 8) | (next & 0xFF) << 8);
}

TextVideo::Cell TextVideo::shown_cell(int row, int col) const {
    const Cell stored = cell(shown_, row, col);
    return shown_ == 0 ? with_pointer(row, col, stored) : stored;
}

void TextVideo::set_pointer(const Pointer& pointer) {
    const Pointer& old = pointer_;
    if (old.shown == pointer.shown && old.row == pointer.row && old.col == pointer.col &&
        old.screen_mask == pointer.screen_mask && old.cursor_mask == pointer.cursor_mask)
        return;
    pointer_ = pointer;
    if (shown_ == 0) ++generation_;
}

} // namespace pc
