// Screen primitives: what each one leaves in the cells, the cursors and the shown page.
#include <gtest/gtest.h>

#include "console/screen.h"
#include "platform/headless/headless.h"
#include "tests/support/program_at_start.h"
#include "tests/support/screen_rows.h"

namespace {

// Row r holds the letter 'A' + r in every column, in green, so a moved row is recognisable.
void fill_rows_with_letters() {
    text_attr = 2;
    for (int16_t row = 0; row < 25; ++row) {
        // 'A' + 24 is 'Y', so the 25 rows hold 25 different letters.
        std::string line(80, static_cast<char>('A' + row));
        put_string_at(0, row, 0, line.c_str());
    }
}

using Screen = test_support::ProgramAtStart;

TEST_F(Screen, CodesAbove127AreWrittenLikeAnyOther) {
    // Besides the line-drawing codes these are both ends of the upper half, 128 and 255, and two
    // low codes. Code 0 must be written as a cell too, which a zero-terminated string could not
    // carry.
    const uint8_t codes[] = {205, 186, 201, 187, 200, 188, 128, 255, 24, 0};
    pc::Headless h;
    h.run([&] {
        set_video_mode(3);
        text_attr = 113;
        for (int16_t i = 0; i < int16_t(sizeof codes); ++i) put_char_at(0, 3, i, codes[i]);
    });
    for (int i = 0; i < int(sizeof codes); ++i) {
        SCOPED_TRACE(int(codes[i]));
        EXPECT_EQ(h.cell(0, 3, i).ch, codes[i]);
        EXPECT_EQ(h.cell(0, 3, i).attr, 113);
    }
    // put_char_at leaves the page's cursor on the cell it wrote.
    EXPECT_EQ(h.cursor_row(0), 3);
    // Ten codes fill columns 0 to 9, so the cursor ends on column 9, not one past it.
    EXPECT_EQ(h.cursor_col(0), int(sizeof codes) - 1);
}

TEST_F(Screen, PutStringKeepsPageZeroCursor) {
    pc::Headless h;
    h.run([] {
        set_video_mode(3);
        text_attr = 10;
        set_cursor(0, 5, 7);
        put_string_at(0, 12, 30, "");
    });
    EXPECT_EQ(h.cursor_row(0), 5);
    EXPECT_EQ(h.cursor_col(0), 7);
    test_support::expect_rows(h, 0, 12, {""});

    // The second run sets neither mode nor attribute; the 10 checked below is still the one from
    // the first run.
    h.run([] {
        set_cursor(0, 5, 7);
        put_string_at(0, 12, 30, "Sector \xCD");
    });
    test_support::expect_rows(h, 0, 12, {std::string(30, ' ') + "Sector \xCD"});
    // Column 37 is 30 plus the 7 characters of "Sector ", the cell with the code above 127.
    EXPECT_EQ(h.cell(0, 12, 37).attr, 10);
    EXPECT_EQ(h.cursor_row(0), 5);
    EXPECT_EQ(h.cursor_col(0), 7);
}

TEST_F(Screen, PutStringOnPageOneLeavesItsCursorOnTheLastCharacter) {
    pc::Headless h;
    h.run([] {
        set_video_mode(3);
        text_attr = 113;
        set_cursor(0, 5, 7);
        // Page 0's cursor is placed first and must stay at 5, 7; page 1's ends at 10 + 3 - 1 = 12.
        put_string_at(1, 2, 10, "MAP");
    });
    test_support::expect_rows(h, 1, 2, {"          MAP"});
    EXPECT_EQ(h.cell(1, 2, 12).attr, 113);
    test_support::expect_rows(h, 0, 2, {""});
    EXPECT_EQ(h.cursor_row(1), 2);
    EXPECT_EQ(h.cursor_col(1), 12);
    EXPECT_EQ(h.cursor_row(0), 5);
    EXPECT_EQ(h.cursor_col(0), 7);
}

TEST_F(Screen, ScrollRegionUpDownAndBlank) {
    struct Case {
        const char* name;
        // Positive moves the rows up, negative moves them down, and 0 blanks the rectangle.
        int16_t lines;
        // The letter expected in row r of the rectangle (rows 1 to 22), or ' ' for a blank.
        char (*expected)(int row);
    };
    // Row r starts with 'A' + r. After up one, row 1 shows 'C' from row 2 and row 22 is blank;
    // after down one, row 2 shows 'B' from row 1 and row 1 is blank.
    const Case cases[] = {
        {"up one", 1, [](int row) { return row == 22 ? ' ' : char('A' + row + 1); }},
        {"down one", -1, [](int row) { return row == 1 ? ' ' : char('A' + row - 1); }},
        {"blank all", 0, [](int) { return ' '; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pc::Headless h;
        h.run([&] {
            set_video_mode(3);
            fill_rows_with_letters();
            text_attr = 48; // the blanks must not take it
            scroll_region(1, 22, 1, 77, c.lines);
        });
        for (int row = 1; row <= 22; ++row) {
            SCOPED_TRACE(row);
            const char want = c.expected(row);
            EXPECT_EQ(h.row_text(0, row).substr(1, 77), std::string(77, want));
            // Moved rows keep their green 2; freed rows take 7, not the 48 set just before the
            // scroll.
            EXPECT_EQ(h.cell(0, row, 40).attr, want == ' ' ? 7 : 2);
            // Outside the rectangle nothing moves.
            EXPECT_EQ(h.cell(0, row, 0).ch, 'A' + row);
            EXPECT_EQ(h.cell(0, row, 78).ch, 'A' + row);
        }
        EXPECT_EQ(h.row_text(0, 0), std::string(80, 'A'));
        EXPECT_EQ(h.row_text(0, 23), std::string(80, 'A' + 23));
    }
}

TEST_F(Screen, ScrollRegionActsOnTheShownPage) {
    pc::Headless h;
    h.run([] {
        set_video_mode(3);
        text_attr = 113;
        put_string_at(1, 4, 0, "page one");
        text_attr = 2;
        put_string_at(0, 4, 0, "page zero");
        set_video_page(1);
        // scroll_region has no page argument, so the page chosen by set_video_page decides: row 4
        // goes blank on page 1 and keeps its text on page 0.
        scroll_region(0, 24, 0, 79, 0);
    });
    EXPECT_EQ(h.shown_page(), 1);
    test_support::expect_rows(h, 1, 4, {""});
    test_support::expect_rows(h, 0, 4, {"page zero"});
}

TEST_F(Screen, ScreenCharAtReadsPageZeroMemory) {
    pc::Headless h;
    uint16_t green_seven = 0;
    uint16_t while_page_one_shown = 0;
    h.run([&] {
        set_video_mode(3);
        text_attr = 2;
        put_char_at(0, 9, 41, '7');
        green_seven = screen_char_at(9, 41);
        text_attr = 113;
        put_char_at(1, 9, 41, 'X');
        set_video_page(1);
        while_page_one_shown = screen_char_at(9, 41);
    });
    // The attribute is the high byte and the character the low: 2 * 256 + 55 = 567, where 55 is
    // '7'. The 'X' in the same cell of page 1 must not be read.
    EXPECT_EQ(green_seven, 2 * 256 + 55);
    EXPECT_EQ(while_page_one_shown, 2 * 256 + 55);
}

TEST_F(Screen, VideoModeKeepsItsLowThreeBits) {
    pc::Headless h;
    int16_t mode = -1;
    h.run([&] {
        set_video_mode(3);
        text_attr = 2;
        put_string_at(0, 0, 0, "old");
        // "old" on page 0 and page 1 on show give the reset something to undo, so both the
        // clearing and the return to page 0 can be seen.
        set_video_page(1);
        reset_video_mode();
        mode = get_video_mode();
    });
    EXPECT_EQ(mode, 3);
    // Setting the mode again clears the screen and shows page 0.
    test_support::expect_rows(h, 0, 0, {""});
    EXPECT_EQ(h.shown_page(), 0);
}

} // namespace
