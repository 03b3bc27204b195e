// The terminal window: control characters, wrapping, scrolling with and without the map window,
// and the frame.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/screen.h"
#include "console/term_window.h"
#include "console_fixture.h"
#include "map/map_view.h"
#include "platform/headless/headless.h"
#include "tests/support/program_at_start.h"
#include "tests/support/screen_rows.h"

namespace {

using console_test::cells_text;
using console_test::open_game_window;
using console_test::put_bytes;

struct Text {
    int row;
    int col;
    std::string text;
};

struct PutCase {
    const char* name;
    std::string bytes; // put into the window from row 20, column 2
    int cursor_row;
    int cursor_col;
    std::vector<Text> shown;
    int bells;
};

using TermWindow = test_support::ProgramAtStart;

TEST_F(TermWindow, ControlCharactersAndWrapping) {
    const std::string seventy_six(76, 'x');
    // A line feed straight after another, even with a CR between them, does not move down again:
    // in "A\r\n\r\nB" the B lands on row 21, not 22. A full line also costs one row: 76 characters
    // fill columns 2 to 77, and the y lands on row 21 whether it gets there by wrapping or by a
    // line feed.
    const PutCase cases[] = {
        {"CR goes back, LF starts the next line",
         "AB\r\nDE",
         21,
         4,
         {{20, 2, "AB"}, {21, 2, "DE"}},
         0},
        {"CR LF CR LF advances one line",
         "A\r\n\r\nB",
         21,
         3,
         {{20, 2, "A "}, {21, 2, "B "}, {22, 2, " "}},
         0},
        {"three LFs advance one line", "A\n\n\nB", 21, 3, {{21, 2, "B"}, {22, 2, " "}}, 0},
        {"CR alone overwrites the line", "abc\rX", 20, 3, {{20, 2, "Xbc"}}, 0},
        {"the 77th character wraps",
         seventy_six + "y",
         21,
         3,
         {{20, 2, seventy_six}, {20, 78, "\xBA"}, {21, 2, "y"}},
         0},
        {"LF after 76 characters advances one line",
         seventy_six + "\ny",
         21,
         3,
         {{20, 2, seventy_six}, {21, 2, "y"}, {22, 2, " "}},
         0},
        {"backspace at the first column rings", "\b", 20, 2, {{20, 2, " "}}, 1},
        {"backspace at column 10 keeps the character",
         "abcdefgh\b",
         20,
         9,
         {{20, 2, "abcdefgh"}},
         0},
        {"bell only rings", "ab\ac", 20, 5, {{20, 2, "abc"}}, 1},
        {"tab, escape and code 0 are glyphs",
         std::string("\t\x1b\x0c", 3) + std::string(1, '\0'),
         20,
         6,
         {{20, 2, std::string("\t\x1b\x0c", 3) + std::string(1, '\0')}},
         0},
        {"LF after backspace still advances", "ab\b\nc", 21, 3, {{21, 2, "c"}}, 0},
    };
    for (const PutCase& c : cases) {
        SCOPED_TRACE(c.name);
        pc::Headless h;
        h.run([&] {
            open_game_window();
            // put_bytes goes by the string's length, so the zero byte of the glyph case reaches
            // term_putc; a zero-terminated string would end before it.
            put_bytes(c.bytes);
        });
        EXPECT_EQ(term_window.row, c.cursor_row);
        EXPECT_EQ(term_window.col, c.cursor_col);
        // term_window holds the program's own position and this is the screen's cursor; one could
        // move without the other, so both are checked.
        EXPECT_EQ(h.cursor_row(0), c.cursor_row);
        EXPECT_EQ(h.cursor_col(0), c.cursor_col);
        for (const Text& t : c.shown) {
            EXPECT_EQ(cells_text(h, t.row, t.col, t.col + int(t.text.size()) - 1), t.text)
                << "at " << t.row << "," << t.col;
        }
        EXPECT_EQ(h.bells(), c.bells);
    }
}

TEST_F(TermWindow, TextTakesTheAttributeAndTheFrameStays) {
    pc::Headless h;
    h.run([] {
        open_game_window();
        term_puts("hi");
    });
    EXPECT_EQ(h.cell(0, 20, 2).attr, 2);
    // Column 0 belongs to the frame, which keeps the attribute 5 it was drawn in although
    // text_attr is now 2.
    EXPECT_EQ(h.cell(0, 20, 0).ch, 186);
    EXPECT_EQ(h.cell(0, 20, 0).attr, 5);
    EXPECT_EQ(term_last_char, 'i');
}

// Row r of the window holds the letter 'a' + r across columns 1 to 77; with the map window open
// its cells hold 'M' in brown on blue.
void fill_window_and_map(bool map_open) {
    text_attr = 2;
    for (int16_t row = 1; row <= 22; ++row) {
        std::string line(77, static_cast<char>('a' + row));
        put_string_at(0, row, 1, line.c_str());
    }
    if (!map_open) return;
    text_attr = 22;
    // Drawn after the letters, so it covers them; 23 cells from column 57 reach column 79, over
    // the frame's right side at 78.
    for (int16_t row = 0; row <= 10; ++row) put_string_at(0, row, 57, std::string(23, 'M').c_str());
}

TEST_F(TermWindow, LineFeedOnTheLastRowScrolls) {
    struct Case {
        const char* name;
        int16_t map_open;
    };
    for (const Case c : {Case{"map window closed", 0}, Case{"map window open", -1}}) {
        SCOPED_TRACE(c.name);
        pc::Headless h;
        h.run([&] {
            open_game_window();
            fill_window_and_map(c.map_open != 0);
            // Set here because open_game_window has just cleared it. The attribute is set again as
            // well, since filling the map leaves 22 in text_attr.
            map_window_open = c.map_open;
            text_attr = 2;
            // Row 22 is the last row inside the frame, and starting in column 10 lets the return
            // to column 2 be seen.
            term_goto(22, 10);
            term_putc('\n');
        });
        EXPECT_EQ(term_window.row, 22);
        EXPECT_EQ(term_window.col, 2);
        EXPECT_EQ(h.cursor_row(0), 22);
        EXPECT_EQ(h.cursor_col(0), 2);
        // Row 22 comes free, blank in light grey.
        test_support::expect_rows(h, 0, 22, {test_support::framed_row("")});
        EXPECT_EQ(h.cell(0, 22, 30).attr, 7);
        // The frame's sides do not move.
        for (int row = 1; row <= 22; ++row) {
            EXPECT_EQ(h.cell(0, row, 0).ch, 186) << row;
        }
        // Left of the map every row moved up by one.
        for (int row = 1; row <= 21; ++row) {
            EXPECT_EQ(cells_text(h, row, 1, 56), std::string(56, char('a' + row + 1))) << row;
        }
        // With the map open its cells, rows 0 to 10 from column 57 on, must stay put while the
        // rows below it still scroll: row 11 shows 'm' from row 12 there, and row 10 keeps its M's
        // although its left part now shows 'l'.
        if (c.map_open) {
            for (int row = 0; row <= 10; ++row) {
                EXPECT_EQ(cells_text(h, row, 57, 79), std::string(23, 'M')) << row;
                EXPECT_EQ(h.cell(0, row, 70).attr, 22) << row;
            }
            for (int row = 11; row <= 21; ++row) {
                EXPECT_EQ(cells_text(h, row, 57, 77), std::string(21, char('a' + row + 1))) << row;
            }
        } else {
            for (int row = 1; row <= 21; ++row) {
                EXPECT_EQ(cells_text(h, row, 57, 77), std::string(21, char('a' + row + 1))) << row;
            }
        }
    }
}

TEST_F(TermWindow, WrappingOnTheLastRowScrolls) {
    pc::Headless h;
    h.run([] {
        open_game_window();
        term_goto(22, 2);
        // The 76 p's fill row 22 from column 2 to 77, so the q has no room. Wrapping scrolls the
        // p's up to row 21 and puts the q in row 22, column 2, which leaves the cursor on column
        // 3.
        term_puts((std::string(76, 'p') + "q").c_str());
    });
    test_support::expect_rows(
        h, 0, 21, {test_support::framed_row(std::string(76, 'p')), test_support::framed_row("q")});
    EXPECT_EQ(term_window.row, 22);
    EXPECT_EQ(term_window.col, 3);
}

TEST_F(TermWindow, DrawFrameDrawsTheBoxAndResetsTheWindow) {
    pc::Headless h;
    h.run([] {
        open_game_window();
        term_puts("some text");
        text_attr = 22;
        // The arguments are top, left, bottom and right. "some text" had moved the cursor to
        // column 11; drawing even this small box puts it back to row 20, column 2, while the
        // window keeps the terminal frame's bounds.
        draw_frame(0, 57, 10, 79);
    });
    EXPECT_EQ(term_window.top, 0);
    EXPECT_EQ(term_window.bottom, 23);
    EXPECT_EQ(term_window.left, 0);
    EXPECT_EQ(term_window.right, 78);
    EXPECT_EQ(term_window.row, 20);
    EXPECT_EQ(term_window.col, 2);
    EXPECT_EQ(h.cursor_row(0), 20);
    EXPECT_EQ(h.cursor_col(0), 2);

    struct Corner {
        int row;
        int col;
        uint8_t ch;
    };
    // The four corners, then one cell from each side: top, bottom, left, right. Code 205 is the
    // horizontal line and 186 the vertical one.
    for (const Corner k :
         {Corner{0, 57, 201}, Corner{0, 79, 187}, Corner{10, 57, 200}, Corner{10, 79, 188},
          Corner{0, 58, 205}, Corner{10, 78, 205}, Corner{1, 57, 186}, Corner{9, 79, 186}}) {
        EXPECT_EQ(h.cell(0, k.row, k.col).ch, k.ch) << k.row << "," << k.col;
        EXPECT_EQ(h.cell(0, k.row, k.col).attr, 22) << k.row << "," << k.col;
    }
    // Inside the box nothing was drawn; the terminal frame's own corners are still there.
    EXPECT_EQ(cells_text(h, 5, 58, 77), std::string(20, ' '));
    // The upper right corner is left out: row 0, column 78 lies under the new box's top side,
    // which runs from column 57 to 79.
    EXPECT_EQ(h.cell(0, 0, 0).ch, 201);
    EXPECT_EQ(h.cell(0, 23, 78).ch, 188);
    EXPECT_EQ(h.cell(0, 23, 0).ch, 200);
    EXPECT_EQ(h.cell(0, 23, 0).attr, 5);
}

TEST_F(TermWindow, SavedCursorAndAttributeHoldOneValue) {
    pc::Headless h;
    h.run([] {
        open_game_window();
        term_goto(12, 30);
        save_term_cursor();
        term_goto(14, 40);
        save_term_cursor(); // a second save overwrites the first
        // This is neither saved position, so the restore has to move the cursor; ending at 14, 40
        // shows that the later save counts.
        term_goto(3, 3);
        restore_term_cursor();
        text_attr = 11;
        save_text_attr();
        // Changed after the save, so the 11 checked below must come from the saved value.
        text_attr = 48;
        restore_text_attr();
    });
    EXPECT_EQ(term_window.row, 14);
    EXPECT_EQ(term_window.col, 40);
    EXPECT_EQ(h.cursor_row(0), 14);
    EXPECT_EQ(h.cursor_col(0), 40);
    EXPECT_EQ(text_attr, 11);
}

} // namespace
