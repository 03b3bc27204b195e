// The video BIOS requests on the two text pages, through the program's requests.
#include <gtest/gtest.h>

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
        pc::bios_write_char_attr(uint8_t('A' + row), 0, 2, 80);
    }
}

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
        Headless h;
        h.run([&] {
            fill_rows();
            if (c.down)
                pc::bios_scroll_down(c.lines, 7, c.top, c.left, c.bottom, c.right);
            else
                pc::bios_scroll_up(c.lines, 7, c.top, c.left, c.bottom, c.right);
        });
        const std::string expected = c.rows_after;
        ASSERT_EQ(expected.size(), 25u) << "case table";
        for (int row = 0; row < 25; ++row) {
            const int right = std::min<int>(c.right, 79);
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
                EXPECT_EQ(h.cell(0, row, c.left - 1).ch, 'A' + row);
            }
        }
    }
}

TEST(TextVideo, ScrollActsOnTheShownPage) {
    Headless h;
    h.run([] {
        pc::bios_set_cursor(1, 5, 0);
        pc::bios_write_char_attr('x', 1, 3, 1);
        pc::bios_set_cursor(0, 5, 0);
        pc::bios_write_char_attr('y', 0, 3, 1);
        pc::bios_select_page(1);
        pc::bios_scroll_up(1, 7, 0, 0, 24, 79);
    });
    EXPECT_EQ(h.cell(1, 4, 0).ch, 'x');
    EXPECT_EQ(h.cell(0, 5, 0).ch, 'y');
}

TEST(TextVideo, WriteWithCountWrapsAlongThePageAndLeavesTheCursor) {
    Headless h;
    h.run([] {
        pc::bios_set_cursor(0, 3, 78);
        pc::bios_write_char_attr(205, 0, 22, 5);
        pc::bios_set_cursor(0, 24, 77);
        pc::bios_write_char_attr('z', 0, 9, 10); // stops at the end of the page
    });
    test_support::expect_rows(h, 0, 3, {test_support::at_column(78, "\xCD\xCD"), "\xCD\xCD\xCD"});
    EXPECT_EQ(h.cell(0, 4, 2).attr, 22);
    test_support::expect_rows(h, 0, 24, {test_support::at_column(77, "zzz")});
    EXPECT_EQ(h.cell(0, 0, 0).ch, ' '); // nothing wrapped round to the top
    EXPECT_EQ(h.cursor_row(0), 24);
    EXPECT_EQ(h.cursor_col(0), 77);
}

TEST(TextVideo, EachPageHasItsOwnCursor) {
    Headless h;
    uint8_t r0 = 0, c0 = 0, r1 = 0, c1 = 0;
    h.run([&] {
        pc::bios_set_cursor(0, 10, 20);
        pc::bios_set_cursor(1, 2, 3);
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

TEST(TextVideo, RowCellsAreTheStoredRowAndEmptyOffTheScreen) {
    pc::TextVideo video;
    video.put(1, 24, 0, {'a', 3});
    video.put(1, 24, 79, {'z', 4});
    const std::span<const pc::TextVideo::Cell> row = video.row_cells(1, 24);
    ASSERT_EQ(row.size(), 80u);
    EXPECT_EQ(row[0].ch, 'a');
    EXPECT_EQ(row[0].attr, 3);
    EXPECT_EQ(row[79].ch, 'z');
    EXPECT_EQ(row[1].ch, ' ');
    EXPECT_EQ(video.row_cells(0, 24)[0].ch, ' ') << "each page has its own rows";
    EXPECT_TRUE(video.row_cells(0, 25).empty());
    EXPECT_TRUE(video.row_cells(0, -1).empty());
    EXPECT_TRUE(video.row_cells(2, 0).empty());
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
        word = pc::video_memory_word(7 * 160 + 33 * 2);
        corner = pc::video_memory_word(24 * 160 + 79 * 2);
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
        pc::bios_set_cursor(1, 4, 4);
        pc::bios_write_char_attr('m', 1, 12, 3);
        pc::bios_select_page(1);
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
    auto changed = [&] {
        const bool c = v.generation() != g;
        g = v.generation();
        return c;
    };
    v.set_cursor(1, 3, 3);
    EXPECT_FALSE(changed()) << "page 1's cursor is not shown";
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
    v.scroll(0, 1, 7, 0, 0, 24, 79);
    EXPECT_FALSE(changed()) << "page 0 is hidden now";
}

} // namespace
