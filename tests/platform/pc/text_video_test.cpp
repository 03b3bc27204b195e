// The video BIOS requests on the two text pages, through the program's requests.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <span>
#include <string>

#include "platform/headless/headless.h"
#include "platform/pc.h"
#include "platform/pc/machine.h"
#include "platform/pc/text_video.h"
#include "tests/support/screen_rows.h"

namespace {

using pc::Headless;

// Fills every row of the shown page with its own letter ('A' for row 0) in attribute 2.
void fill_rows() {
    for (uint8_t row = 0; row < 25; ++row) {
        pc::bios_set_cursor(0, row, 0);
        // The count of 80 fills the row exactly. The write leaves the cursor where it was, so each
        // row has to set it anew.
        pc::bios_write_char_attr(uint8_t('A' + row), 0, 2, 80);
    }
}

// One scroll request with its expected picture. The bounds are inclusive and are passed on as they
// stand, even when they lie off the screen; a line count of 0 asks for the whole rectangle to be
// blanked.
struct ScrollCase {
    const char* name;
    bool down;
    uint8_t lines;
    uint8_t top, left, bottom, right;
    // The letter each row 0..24 shows in columns left..right afterwards ('.' is a blank in 7).
    const char* rows_after;
};

TEST(TextVideo, ScrollRectangle) {
    const ScrollCase cases[] = {
        {"up 1 over rows 1-22", false, 1, 1, 0, 22, 79, "ACDEFGHIJKLMNOPQRSTUVW.XY"},
        {"down 1 over rows 1-22", true, 1, 1, 0, 22, 79, "A.BCDEFGHIJKLMNOPQRSTUVXY"},
        {"0 lines blanks", false, 0, 1, 0, 22, 79, "A......................XY"},
        {"0 lines down blanks", true, 0, 1, 0, 22, 79, "A......................XY"},
        {"more lines than rows", false, 30, 2, 0, 3, 79, "AB..EFGHIJKLMNOPQRSTUVWXY"},
        {"up 2 in a small box", false, 2, 0, 10, 4, 20, "CDE..FGHIJKLMNOPQRSTUVWXY"},
        {"bounds past the screen", false, 1, 23, 0, 200, 200, "ABCDEFGHIJKLMNOPQRSTUVWY."},
    };
    for (const ScrollCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new harness for each case, so that no scroll finds rows left by the one before.
        Headless h;
        h.run([&] {
            fill_rows();
            if (c.down)
                pc::bios_scroll_down(c.lines, 7, c.top, c.left, c.bottom, c.right);
            else
                pc::bios_scroll_up(c.lines, 7, c.top, c.left, c.bottom, c.right);
        });
        const std::string expected = c.rows_after;
        // The loop below indexes this string by row, so a mistyped entry has to stop the test
        // here.
        ASSERT_EQ(expected.size(), 25u) << "case table";
        for (int row = 0; row < 25; ++row) {
            // The request gets the unclipped bound, but the check must read a real cell: 200
            // becomes 79.
            const int right = std::min<int>(c.right, 79);
            // Only the two edge columns of the rectangle are looked at, which is where a wrong
            // left or right bound would show.
            for (int col : {int(c.left), right}) {
                const pc::Cell cell = h.cell(0, row, col);
                if (expected[row] == '.') {
                    EXPECT_EQ(cell.ch, ' ') << "row " << row << " col " << col;
                    EXPECT_EQ(cell.attr, 7) << "row " << row << " col " << col;
                } else {
                    EXPECT_EQ(cell.ch, expected[row]) << "row " << row << " col " << col;
                    EXPECT_EQ(cell.attr, 2) << "row " << row << " col " << col;
                }
            }
            // Outside the rectangle nothing moves.
            if (c.left > 0) {
                // The column just left of the box must still hold the letter fill_rows gave it. In
                // the small box, that is column 9 beside columns 10 to 20.
                EXPECT_EQ(h.cell(0, row, c.left - 1).ch, 'A' + row);
            }
        }
    }
}

// A page as a plain grid, scrolled the way the BIOS defines it: every cell of the rectangle takes
// what the cell the lines away held before the scroll began, or a blank where that lies outside.
struct GridPage {
    pc::TextVideo::Cell cells[25][80];

    // Positive lines scroll up, negative ones down, and 0 blanks the rectangle. Bottom and right
    // are clipped to the screen, but top and left are used as given and must lie on it.
    void scroll(int lines, uint8_t blank, int top, int left, int bottom, int right) {
        bottom = std::min(bottom, 24);
        right = std::min(right, 79);
        // The sources are read from a copy, since the loop overwrites rows that later rows still
        // need: scrolling down by 1, row 2 takes what row 1 held before row 1 was changed.
        const GridPage before = *this;
        const int height = bottom - top + 1;
        // Moving by the full height puts each source row outside the rectangle, so everything
        // turns blank. For -30 lines over rows 18 to 24 the height is 7, and row 24 would take row
        // 17, which is above the top.
        const int by = lines == 0 || std::abs(lines) >= height ? height : std::abs(lines);
        for (int row = top; row <= bottom; ++row) {
            // With 2 lines up over rows 3 to 8, row 3 takes row 5, while row 7 would take row 9
            // and so becomes blank.
            const int from = lines >= 0 ? row + by : row - by;
            for (int col = left; col <= right; ++col)
                cells[row][col] = from >= top && from <= bottom ? before.cells[from][col]
                                                                : pc::TextVideo::Cell{' ', blank};
        }
    }
};

// Scrolls of every shape, one after the other on the same page (so each finds the rows where the
// ones before left them), with writes along the rows between them: the page always shows what the
// grid shows, cell by cell, and in page 0's memory.
TEST(TextVideo, ScrollsInARowMatchTheGrid) {
    // Unlike ScrollCase, the direction is in the sign of lines, which is what both
    // TextVideo::scroll and GridPage::scroll take.
    struct Shape {
        const char* name;
        int lines, top, left, bottom, right;
    };
    const Shape shapes[] = {
        {"the whole screen up", 1, 0, 0, 24, 79},
        {"a game window up", 1, 1, 1, 22, 77},
        {"beside a map window", 1, 1, 1, 11, 56},
        {"below a map window", 1, 11, 1, 22, 77},
        {"the terminal window beside a map window", 1, 1, 2, 22, 56},
        {"sides of eight and sixteen cells", 1, 2, 8, 20, 63},
        {"the widest sides turned, 24 cells each", -2, 0, 24, 24, 55},
        {"a side a cell too wide to turn", 3, 1, 25, 20, 54},
        {"a game window down", -1, 1, 1, 22, 77},
        {"two rows of a cycle of three", 2, 3, 0, 8, 70},
        {"two of six rows, four cells beside", 2, 5, 4, 10, 75},
        {"three down of twelve rows", -3, 2, 3, 13, 77},
        {"two whole rows down of twenty-four", -2, 0, 0, 23, 79},
        {"four down in six rows", -4, 10, 5, 15, 79},
        {"a half-width column", 3, 0, 40, 24, 79},
        {"just over half the width", -2, 4, 39, 20, 79},
        {"a narrow box", 2, 0, 10, 4, 20},
        {"one row", 1, 12, 0, 12, 79},
        {"no lines blanks the rectangle", 0, 2, 3, 6, 75},
        {"more lines than rows", -30, 18, 0, 24, 60},
        {"bounds past the screen", 1, 20, 2, 200, 200},
    };
    pc::TextVideo video;
    GridPage grid{};
    for (int row = 0; row < 25; ++row)
        for (int col = 0; col < 80; ++col) {
            // The index split over character and attribute gives each of the 2000 cells a pair of
            // its own, so a cell moved to the wrong place can't pass for the right one. The last,
            // 1999, is character 207 in attribute 8.
            const int index = row * 80 + col;
            grid.cells[row][col] = {uint8_t(index), uint8_t(1 + index / 256)};
            video.put(0, row, col, grid.cells[row][col]);
        }
    // Counts on through all rounds, up to 62 for 21 shapes in three rounds, so the attributes made
    // from it below stay within a byte.
    int step = 0;
    // Later rounds let each shape start from rows already displaced by all the others, not just by
    // those listed before it.
    for (int round = 0; round < 3; ++round) {
        for (const Shape& s : shapes) {
            SCOPED_TRACE(testing::Message() << "round " << round << ": " << s.name);
            // A blank attribute of its own for each step tells fresh blanks from those an earlier
            // scroll left.
            const uint8_t blank = uint8_t(0x10 + step);
            video.scroll(0, s.lines, blank, s.top, s.left, s.bottom, s.right);
            grid.scroll(s.lines, blank, s.top, s.left, s.bottom, s.right);
            // A run that wraps from row to row, starting where the step puts it.
            const int at = (step * 37) % 2000;
            video.set_cursor(0, at / 80, at % 80);
            video.write_at_cursor(0, uint8_t('a' + step % 26), uint8_t(0x40 + step), 90);
            // The grid stops at cell 2000 because the write must not wrap to the top. Step 54
            // starts at cell 1998, so only two of its 90 cells land.
            for (int i = at; i < std::min(at + 90, 2000); ++i)
                grid.cells[i / 80][i % 80] = {uint8_t('a' + step % 26), uint8_t(0x40 + step)};
            ++step;
            for (int row = 0; row < 25; ++row) {
                for (int col = 0; col < 80; ++col) {
                    const pc::TextVideo::Cell want = grid.cells[row][col];
                    const pc::TextVideo::Cell cell = video.cell(0, row, col);
                    ASSERT_EQ(cell.ch, want.ch) << "row " << row << " col " << col;
                    ASSERT_EQ(cell.attr, want.attr) << "row " << row << " col " << col;
                    // A run begins at the column asked for, so its first cell has to be this one,
                    // however the scrolls have cut the row.
                    ASSERT_EQ(video.stored_run(0, row, col)[0].ch, want.ch);
                    ASSERT_EQ(video.memory_word(uint16_t(row * 160 + col * 2)),
                              want.attr << 8 | want.ch);
                }
            }
        }
    }
    // The scrolls have left rows displaced and cut; the mode set must clear both the contents and
    // that arrangement, hence the check of a full 80-cell run.
    video.set_mode(3);
    EXPECT_EQ(video.cell(0, 24, 79).ch, ' ') << "a mode set blanks the page wherever its rows are";
    EXPECT_EQ(video.stored_run(0, 0, 0).size(), 80u) << "and puts its rows back whole";
}

TEST(TextVideo, ScrollActsOnTheShownPage) {
    Headless h;
    h.run([] {
        // Both pages get a mark at the same place, so the result shows which one moved.
        pc::bios_set_cursor(1, 5, 0);
        pc::bios_write_char_attr('x', 1, 3, 1);
        pc::bios_set_cursor(0, 5, 0);
        pc::bios_write_char_attr('y', 0, 3, 1);
        pc::bios_select_page(1);
        // The request names no page: with page 1 selected, its 'x' rises from row 5 to row 4 and
        // page 0's 'y' stays.
        pc::bios_scroll_up(1, 7, 0, 0, 24, 79);
    });
    EXPECT_EQ(h.cell(1, 4, 0).ch, 'x');
    EXPECT_EQ(h.cell(0, 5, 0).ch, 'y');
}

TEST(TextVideo, WriteWithCountWrapsAlongThePageAndLeavesTheCursor) {
    Headless h;
    h.run([] {
        pc::bios_set_cursor(0, 3, 78);
        // Two of the five cells fit in columns 78 and 79; the other three go on in columns 0 to 2
        // of row 4.
        pc::bios_write_char_attr(205, 0, 22, 5);
        pc::bios_set_cursor(0, 24, 77);
        pc::bios_write_char_attr('z', 0, 9, 10); // stops at the end of the page
    });
    test_support::expect_rows(h, 0, 3, {test_support::at_column(78, "\xCD\xCD"), "\xCD\xCD\xCD"});
    EXPECT_EQ(h.cell(0, 4, 2).attr, 22);
    test_support::expect_rows(h, 0, 24, {test_support::at_column(77, "zzz")});
    EXPECT_EQ(h.cell(0, 0, 0).ch, ' '); // nothing wrapped round to the top
    // Still the position set before the last write, though three cells were written from there.
    EXPECT_EQ(h.cursor_row(0), 24);
    EXPECT_EQ(h.cursor_col(0), 77);
}

TEST(TextVideo, EachPageHasItsOwnCursor) {
    Headless h;
    uint8_t r0 = 0, c0 = 0, r1 = 0, c1 = 0;
    h.run([&] {
        pc::bios_set_cursor(0, 10, 20);
        pc::bios_set_cursor(1, 2, 3);
        // Both cursors are set before this write, so it lands at (2, 3) only if page 1's own
        // cursor is used.
        pc::bios_write_char_attr('q', 1, 7, 1);
        pc::bios_get_cursor(0, r0, c0);
        pc::bios_get_cursor(1, r1, c1);
    });
    EXPECT_EQ(r0, 10);
    EXPECT_EQ(c0, 20);
    EXPECT_EQ(r1, 2);
    EXPECT_EQ(c1, 3);
    EXPECT_EQ(h.cell(1, 2, 3).ch, 'q');
    EXPECT_EQ(h.cell(0, 10, 20).ch, ' ');
}

TEST(TextVideo, StoredRunsEndWhereAScrollCutTheRowAndAreEmptyOffTheScreen) {
    pc::TextVideo video;
    video.put(1, 24, 0, {'a', 3});
    video.put(1, 24, 79, {'z', 4});
    std::span<const pc::TextVideo::Cell> run = video.stored_run(1, 24, 0);
    ASSERT_EQ(run.size(), 80u) << "a row no scroll has cut is stored whole";
    EXPECT_EQ(run[0].ch, 'a');
    EXPECT_EQ(run[0].attr, 3);
    EXPECT_EQ(run[79].ch, 'z');
    EXPECT_EQ(run[1].ch, ' ');
    EXPECT_EQ(video.stored_run(0, 24, 0)[0].ch, ' ') << "each page has its own rows";

    // Beside a map window: the rows of columns 1 to 56 turn, the rest stay where they are stored.
    video.put(0, 6, 0, {'|', 5});
    video.put(0, 6, 1, {'t', 2});
    // Column 57 is the first one right of the scrolled rectangle, so this cell must stay in row 5
    // while the 't' at column 1 moves up from row 6.
    video.put(0, 5, 57, {'m', 6});
    video.scroll(0, 1, 7, 1, 1, 11, 56);
    // Row 6 is now stored in three pieces: column 0, columns 1 to 56, and columns 57 to 79. A run
    // asked for in the middle of a piece goes only to its end, so from column 30 there are 57 - 30
    // = 27 cells.
    const struct {
        int col;
        size_t size;
        uint8_t ch;
    } runs[] = {{0, 1, '|'}, {1, 56, ' '}, {30, 27, ' '}, {57, 23, ' '}};
    for (const auto& r : runs) {
        SCOPED_TRACE(testing::Message() << "column " << r.col);
        run = video.stored_run(0, 6, r.col);
        ASSERT_EQ(run.size(), r.size);
        EXPECT_EQ(run[0].ch, r.ch);
    }
    EXPECT_EQ(video.stored_run(0, 5, 1)[0].ch, 't');
    EXPECT_EQ(video.stored_run(0, 5, 57)[0].ch, 'm');
    // Each argument in turn goes just past its range: rows 0 to 24, columns 0 to 79, pages 0 and
    // 1. The answer is an empty span, so a caller must check the size before taking the first
    // cell.
    EXPECT_TRUE(video.stored_run(0, 25, 0).empty());
    EXPECT_TRUE(video.stored_run(0, -1, 0).empty());
    EXPECT_TRUE(video.stored_run(0, 0, 80).empty());
    EXPECT_TRUE(video.stored_run(0, 0, -1).empty());
    EXPECT_TRUE(video.stored_run(2, 0, 0).empty());
}

TEST(TextVideo, PageZeroMemoryWord) {
    Headless h;
    uint16_t word = 0, corner = 0, beyond = 0;
    h.run([&] {
        pc::bios_set_cursor(0, 7, 33);
        pc::bios_write_char_attr('7', 0, 2, 1);
        pc::bios_set_cursor(0, 24, 79);
        pc::bios_write_char_attr(201, 0, 113, 1);
        pc::bios_set_cursor(1, 7, 33);
        pc::bios_write_char_attr('9', 1, 5, 1); // page 1 is not in page 0's memory
        pc::bios_select_page(1);
        // Page 1 is shown by now, yet the offsets still lead into page 0. A row takes 160 bytes
        // and a cell 2, so this is byte 1186.
        word = pc::video_memory_word(7 * 160 + 33 * 2);
        corner = pc::video_memory_word(24 * 160 + 79 * 2);
        // 25 rows of 160 bytes end at 3999, so 4000 is the first offset past the page. It reads as
        // a blank in attribute 7.
        beyond = pc::video_memory_word(4000);
    });
    EXPECT_EQ(word, 2 * 256 + 55);
    EXPECT_EQ(corner, 113 * 256 + 201);
    EXPECT_EQ(beyond, 0x0720);
}

TEST(TextVideo, SetModeKeepsTheLowBitsClearsEveryPageAndShowsPageZero) {
    Headless h;
    int mode_after_13h = -1;
    h.run([&] {
        // Page 1 gets text, a moved cursor and the display, so that each has something to lose in
        // the mode set.
        pc::bios_set_cursor(1, 4, 4);
        pc::bios_write_char_attr('m', 1, 12, 3);
        pc::bios_select_page(1);
        // 0x13 has 3 in its low bits, and mode 3 is what the query then reports.
        pc::bios_set_video_mode(0x13);
        mode_after_13h = pc::bios_get_video_mode();
    });
    EXPECT_EQ(mode_after_13h, 3);
    EXPECT_EQ(h.shown_page(), 0);
    EXPECT_EQ(h.cell(1, 4, 4).ch, ' ');
    EXPECT_EQ(h.cell(1, 4, 4).attr, 7);
    EXPECT_EQ(h.cursor_row(1), 0);
}

TEST(TextVideo, GenerationChangesOnlyWithWhatCanBeSeen) {
    pc::TextVideo v;
    uint64_t g = v.generation();
    // Each call also takes the present generation as the new mark, so an expectation covers only
    // what was done since the previous one.
    auto changed = [&] {
        const bool c = v.generation() != g;
        g = v.generation();
        return c;
    };
    v.set_cursor(1, 3, 3);
    EXPECT_FALSE(changed()) << "page 1's cursor is not shown";
    // Brings the hidden cursor back as well, so the check below covers a cursor move and a write
    // together.
    v.set_cursor(1, 0, 0);
    v.write_at_cursor(1, 'a', 7, 1);
    EXPECT_FALSE(changed()) << "page 1 is not shown";
    v.write_at_cursor(0, 'a', 7, 1);
    EXPECT_TRUE(changed());
    v.set_cursor(0, 1, 1);
    EXPECT_TRUE(changed());
    v.select_page(1);
    EXPECT_TRUE(changed());
    v.write_at_cursor(1, 'b', 7, 1);
    EXPECT_TRUE(changed());
    // Here the page is an argument, unlike in the BIOS request, so a page that isn't shown can be
    // scrolled.
    v.scroll(0, 1, 7, 0, 0, 24, 79);
    EXPECT_FALSE(changed()) << "page 0 is hidden now";
}

} // namespace
