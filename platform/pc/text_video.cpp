#include "platform/pc/text_video.h"

#include <algorithm>
#include <cstring>
#include <numeric>

namespace pc {

namespace {

// A page blanked in attribute 7, copied whole over a page that is blanked (and in part over a row
// that a scroll blanks): one block copy instead of a store per cell, which a machine made afresh
// for every fuzz input feels.
constexpr std::array<TextVideo::Cell, TextVideo::rows * TextVideo::cols> blank_page{};
static_assert(sizeof(TextVideo::Cell) == 2);

// The cells beside a rectangle, at most a word's worth at each end of a row, as the row's first
// and last word merged under masks (which keep the rectangle's own cells of those words).
class SideWords {
  public:
    static constexpr int cells_per_word = int(sizeof(uint64_t) / sizeof(TextVideo::Cell));
    struct Kept {
        uint64_t start = 0;
        uint64_t end = 0;
    };

    SideWords(int left_cells, int right_cells)
        : start_mask_(mask(0, left_cells)),
          end_mask_(mask(cells_per_word - right_cells, cells_per_word)) {}

    void keep(const TextVideo::Cell* row, Kept& kept) const {
        kept = {load(row), load(row + end_at)};
    }
    void put_back(const Kept& kept, TextVideo::Cell* row) const {
        merge(kept.start, start_mask_, row);
        merge(kept.end, end_mask_, row + end_at);
    }
    void copy(const TextVideo::Cell* from, TextVideo::Cell* to) const {
        merge(load(from), start_mask_, to);
        merge(load(from + end_at), end_mask_, to + end_at);
    }

  private:
    static constexpr int end_at = TextVideo::cols - cells_per_word;

    // The bytes of cells from to to of a word, whatever the byte order.
    static uint64_t mask(int from, int to) {
        unsigned char bytes[sizeof(uint64_t)] = {};
        for (int i = from * 2; i < to * 2; ++i) bytes[i] = 0xFF;
        uint64_t word = 0;
        std::memcpy(&word, bytes, sizeof word);
        return word;
    }
    static uint64_t load(const TextVideo::Cell* cells) {
        uint64_t word = 0;
        std::memcpy(&word, cells, sizeof word);
        return word;
    }
    static void merge(uint64_t from, uint64_t mask, TextVideo::Cell* cells) {
        const uint64_t word = (load(cells) & ~mask) | (from & mask);
        std::memcpy(static_cast<void*>(cells), &word, sizeof word);
    }

    uint64_t start_mask_;
    uint64_t end_mask_;
};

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
        // Turning the rows and putting back the few cells beside the rectangle (a game window's)
        // costs a fraction of moving the rectangle's cells.
        if (left <= SideWords::cells_per_word && cols - 1 - right <= SideWords::cells_per_word)
            turn_rows(p, up, top, left, bottom, right, by);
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
// and the ones that come free are where the blank rows go. The cells left and right of the
// rectangle went along with their rows; they go back, from each row's old storage to its new one,
// backwards round each cycle of the turn, so none is overwritten before it is read.
void TextVideo::turn_rows(Page& p, bool up, int top, int left, int bottom, int right, int by) {
    const int height = bottom - top + 1;
    Cell* was[rows]; // where each row of the rectangle was stored before the turn
    for (int i = 0; i < height; ++i) was[i] = p.row(top + i);
    auto* const first = p.stored_row.begin() + top;
    auto* const last = p.stored_row.begin() + bottom + 1;
    std::rotate(first, up ? first + by : last - by, last);
    const int right_cells = cols - 1 - right;
    if (left == 0 && right_cells == 0) return;

    // Row i is stored now where row (i + turn) % height was: was[i]'s side cells go there, a
    // merged word at each end, not a loop over cells or a block copy (under the sanitizers of the
    // fuzz build either costs more than the rest of the scroll).
    const SideWords sides(left, right_cells);
    const int turn = up ? by : height - by;
    SideWords::Kept kept;
    const int cycles = std::gcd(height, turn);
    for (int start = 0; start < cycles; ++start) {
        sides.keep(was[start], kept);
        int to = start;
        for (int step = 1; step < height / cycles; ++step) {
            const int from = to < turn ? to - turn + height : to - turn;
            sides.copy(was[from], was[to]);
            to = from;
        }
        sides.put_back(kept, was[to]);
    }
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
