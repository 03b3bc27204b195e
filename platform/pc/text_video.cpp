#include "platform/pc/text_video.h"

#include <algorithm>
#include <cstring>

namespace pc {

namespace {

// A page blanked in attribute 7, copied whole over a page that is blanked (and in part over a row
// that a scroll blanks): one block copy instead of a store per cell, which a machine made afresh
// for every fuzz input feels.
constexpr std::array<TextVideo::Cell, TextVideo::rows * TextVideo::cols> blank_page{};
static_assert(sizeof(TextVideo::Cell) == 2);

} // namespace

// Out of line, so that the fuzz build copies a page's cells as one block.
[[gnu::noinline]] std::array<TextVideo::Cell, TextVideo::rows * TextVideo::cols>
TextVideo::blank_cells() {
    return blank_page;
}

// The members start as mode 3 leaves them: every cell blank in attribute 7, the rows in order,
// the cursors at the top left, page 0 shown.
TextVideo::TextVideo() = default;

void TextVideo::set_mode(uint8_t mode) {
    mode_ = mode & 7;
    for (Page& page : pages_) {
        page.cells = blank_page;
        reset_bands(page);
        page.cursor_row = 0;
        page.cursor_col = 0;
    }
    shown_ = 0;
    ++generation_;
}

void TextVideo::reset_bands(Page& p) {
    p.stored_row = all_in_order();
    p.band_of_col.fill(0);
    p.band_start = one_band();
    p.band_count = 1;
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
    if (by < height) {
        // The rectangle's columns become bands of their own, whose rows then turn: the cells
        // beside it stay where they are stored, in the bands outside.
        const int cuts =
            (p.band_from(p.band_of_col[std::size_t(left)]) != left) +
            (right + 1 < cols && p.band_from(p.band_of_col[std::size_t(right + 1)]) != right + 1);
        if (cuts > 0) {
            if (p.band_count + cuts > max_bands) put_in_order(p);
            cut_band(p, left);
            cut_band(p, right + 1);
        }
        for (int b = p.band_of_col[std::size_t(left)]; b <= p.band_of_col[std::size_t(right)];
             ++b) {
            auto* const first = p.stored_row[std::size_t(b)].begin() + top;
            auto* const last = p.stored_row[std::size_t(b)].begin() + bottom + 1;
            std::rotate(first, up ? first + by : last - by, last);
        }
    }
    const int first_free = up ? bottom + 1 - by : top;
    for (int row = first_free; row < first_free + by; ++row)
        fill(p, row, left, right, Cell{' ', blank});
    touched(page);
}

// A band starts at col afterwards (no cut at either end of the row): the band that held it ends
// before it, and the new one takes the old one's order.
void TextVideo::cut_band(Page& p, int col) {
    if (col <= 0 || col >= cols) return;
    const int b = p.band_of_col[std::size_t(col)];
    if (p.band_from(b) == col) return;
    for (int later = p.band_count; later > b; --later) {
        p.stored_row[std::size_t(later)] = p.stored_row[std::size_t(later - 1)];
        p.band_start[std::size_t(later) + 1] = p.band_start[std::size_t(later)];
    }
    p.band_start[std::size_t(b) + 1] = uint8_t(col);
    ++p.band_count;
    for (int c = col; c < cols; ++c) ++p.band_of_col[std::size_t(c)];
}

// Every row whole and in order again, in one band: each band's part of each row is copied to
// where the row's number says.
void TextVideo::put_in_order(Page& p) {
    std::array<Cell, rows * cols> in_order;
    for (int row = 0; row < rows; ++row)
        for (int b = 0; b < p.band_count; ++b) {
            const int from = p.band_from(b);
            std::memcpy(&in_order[std::size_t(row * cols + from)], p.at(row, from),
                        std::size_t(p.band_to(b) - from + 1) * sizeof(Cell));
        }
    p.cells = in_order;
    reset_bands(p);
}

// The cells from_col to to_col of a row, a band's part at a time. Block copies, not a store per
// cell: under the fuzz build's sanitizers every turn of a loop costs a dozen instructions, and the
// window blanks a row for every line it shows.
void TextVideo::fill(Page& p, int row, int from_col, int to_col, Cell cell) {
    const bool blank = cell.ch == ' ' && cell.attr == blank_attr;
    for (int col = from_col; col <= to_col;) {
        const int end = std::min(to_col, p.band_to(p.band_of_col[std::size_t(col)]));
        const int count = end - col + 1;
        if (blank)
            std::memcpy(p.at(row, col), blank_page.data(), std::size_t(count) * sizeof(Cell));
        else
            std::fill_n(p.at(row, col), count, cell);
        col = end + 1;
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
        fill(p, row, col, col + run - 1, Cell{ch, attr});
        count -= run;
        col = 0;
    }
    touched(page);
}

TextVideo::Cell TextVideo::cell(int page, int row, int col) const {
    if (!valid_page(page) || !on_screen(row, col)) return Cell{};
    return *pages_[page].at(row, col);
}

void TextVideo::put(int page, int row, int col, Cell cell) {
    if (!valid_page(page) || !on_screen(row, col)) return;
    *pages_[page].at(row, col) = cell;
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
    const Cell c = with_pointer(row, col, *pages_[0].at(row, col));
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
