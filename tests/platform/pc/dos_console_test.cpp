// The console: teletype output at page 0's cursor and the ANSI.SYS escapes a BBS sends.
#include <gtest/gtest.h>

#include <string>

#include "platform/headless/headless.h"
#include "platform/pc.h"
#include "platform/pc/dos_console.h"
#include "platform/pc/text_video.h"
#include "tests/support/screen_rows.h"

namespace {

// A console and its screen in one object, fed the whole input on construction so a test only has
// to look at the result. The order of members matters: video must exist before the console that is
// given it. The bell callback holds this, so a Screen has to stay where it was built and not be
// copied or moved.
struct Screen {
    pc::TextVideo video;
    int bells = 0;
    pc::Console console{video, [this] { ++bells; }};

    explicit Screen(const std::string& input) { console.write(input.data(), input.size()); }

    // Reads n cells of page 0 as raw characters, without trimming blanks or stopping at a NUL, so
    // control glyphs compare as themselves. The defaults take a full row of 80 columns.
    std::string row(int r, int from = 0, int n = 80) const {
        std::string text;
        for (int c = from; c < from + n; ++c) text.push_back(char(video.cell(0, r, c).ch));
        return text;
    }
    int attr(int r, int c) const { return video.cell(0, r, c).attr; }
};

// One input and the state it must leave. Rows and columns count from 0 here, while the escapes in
// the input count from 1. An empty text compares no cells.
struct Case {
    const char* name;
    std::string input;
    int row; // where text is expected
    int col;
    std::string text; // expected from (row, col)
    int attr;         // of the cell at (row, col), -1 not checked
    int cursor_row;
    int cursor_col;
};

TEST(DosConsole, TeletypeAndEscapes) {
    // Attributes hold the foreground in the low four bits, the background in bits 4 to 6 and blink
    // in bit 7. ANSI numbers red 1 and blue 4, the screen the other way round, so 31;44 gives
    // 0x14. Reverse swaps the two colours: 33;44 is 0x16 and becomes 0x61. In the cursor case
    // 10;10 is cell (9, 9), then up 3, down 2, right 5 and left 1 end at (8, 13), where the star
    // goes.
    const Case cases[] = {
        {"plain text", "Hello", 0, 0, "Hello", 7, 0, 5},
        {"CR returns to column 0", "abc\rX", 0, 0, "Xbc", 7, 0, 1},
        {"LF moves down only", "ab\ncd", 1, 2, "cd", 7, 1, 4},
        {"BS moves back without erasing", "abc\b\bX", 0, 0, "aXc", 7, 0, 2},
        {"BS stops at column 0", "\b\bX", 0, 0, "X", 7, 0, 1},
        {"TAB to the next multiple of 8", "a\tb", 0, 0, "a       b", 7, 0, 9},
        {"wrap after column 79", std::string(80, 'x') + "y", 1, 0, "y", 7, 1, 1},
        {"glyphs of control codes", std::string("\x01\x18\x00", 3), 0, 0,
         std::string("\x01\x18\x00", 3), 7, 0, 3},
        {"CUP 1-based", "\x1b[5;10HZ", 4, 9, "Z", 7, 4, 10},
        {"HVP with f", "\x1b[2;3fZ", 1, 2, "Z", 7, 1, 3},
        {"CUP defaults home", "abc\x1b[HZ", 0, 0, "Zbc", 7, 0, 1},
        {"CUP clamps", "\x1b[99;999H", 24, 79, "", -1, 24, 79},
        {"CUU CUD CUF CUB", "\x1b[10;10H\x1b[3A\x1b[2B\x1b[5C\x1b[D*", 8, 13, "*", 7, 8, 14},
        {"moves clamp at the edges", "\x1b[50D\x1b[50A*", 0, 0, "*", 7, 0, 1},
        {"save and restore", "\x1b[3;4H\x1b[s\x1b[20;1Hxx\x1b[u*", 2, 3, "*", 7, 2, 4},
        {"SGR colours", "\x1b[31;44mR", 0, 0, "R", 0x14, 0, 1},
        {"SGR bold is bright", "\x1b[1;32mG", 0, 0, "G", 10, 0, 1},
        {"SGR blink is bit 7", "\x1b[5;37;41mB", 0, 0, "B", 0xC7, 0, 1},
        {"SGR 0 resets", "\x1b[1;33;44m\x1b[0mN", 0, 0, "N", 7, 0, 1},
        {"SGR empty resets", "\x1b[1;33m\x1b[mN", 0, 0, "N", 7, 0, 1},
        {"SGR 22 and 25", "\x1b[1;5;36m\x1b[22;25mC", 0, 0, "C", 3, 0, 1},
        {"SGR reverse", "\x1b[33;44;7mV", 0, 0, "V", 0x61, 0, 1},
        {"SGR 27 undoes reverse", "\x1b[33;44;7;27mV", 0, 0, "V", 0x16, 0, 1},
        {"SGR conceal", "\x1b[32;41;8mH", 0, 0, "H", 0x44, 0, 1},
        {"ED 2 clears and homes", "abc\x1b[5;5Hd\x1b[2J", 0, 0, "    ", 7, 0, 0},
        {"ED 2 with the background", "\x1b[44m\x1b[2J", 12, 40, " ", 0x17, 0, 0},
        {"ED 0 from the cursor", "abcdef\x1b[1;3H\x1b[J", 0, 0, "ab    ", 7, 0, 2},
        {"ED 1 up to the cursor", "abcdef\x1b[1;3H\x1b[1J", 0, 0, "   def", 7, 0, 2},
        {"EL 0", "abcdef\x1b[1;3H\x1b[K", 0, 0, "ab    ", 7, 0, 2},
        {"EL 1", "abcdef\x1b[1;3H\x1b[1K", 0, 0, "   def", 7, 0, 2},
        {"EL 2", "abcdef\x1b[1;3H\x1b[2K", 0, 0, "      ", 7, 0, 2},
        {"key reassignment is ignored", "\x1b[0;59;\"dir\";13pok", 0, 0, "ok  ", 7, 0, 2},
        {"reassignment with quotes and ;", "\x1b[\"a;b\";\"c\"pok", 0, 0, "ok  ", 7, 0, 2},
        {"private modes are ignored", "\x1b[?25l\x1b[=7hok", 0, 0, "ok", 7, 0, 2},
        {"unknown final is dropped", "\x1b[5zok", 0, 0, "ok", 7, 0, 2},
        {"two-byte escape is dropped",
         "\x1b"
         "cok",
         0, 0, "ok", 7, 0, 2},
        {"character set choice is dropped", "\x1b(Bok", 0, 0, "ok ", 7, 0, 2},
        {"window title string is skipped", "\x1b]0;pwned\x07ok", 0, 0, "ok  ", 7, 0, 2},
        {"string ended by ST", "\x1b]2;x\x1b\\ok", 0, 0, "ok  ", 7, 0, 2},
        {"a control byte breaks a sequence and acts", "ab\x1b[3\rX", 0, 0, "Xb", 7, 0, 1},
        {"huge parameter is clamped", "\x1b[99999999999999999999;2HZ", 24, 1, "Z", 7, 24, 2},
        {"parameters beyond 16 are dropped", "\x1b[1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;31mR", 0,
         0, "R", 15, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new screen for each case, so that no colour, saved cursor or half-read escape carries
        // over into the next one.
        Screen s(c.input);
        // The length of the expected text sets how many cells are compared, so trailing blanks in
        // it check that nothing was printed there.
        EXPECT_EQ(s.row(c.row, c.col, int(c.text.size())), c.text);
        if (c.attr >= 0) {
            EXPECT_EQ(s.attr(c.row, c.col), c.attr);
        }
        EXPECT_EQ(s.video.cursor_row(0), c.cursor_row);
        EXPECT_EQ(s.video.cursor_col(0), c.cursor_col);
    }
}

TEST(DosConsole, ScrollsAtTheBottomWithTheCurrentAttribute) {
    std::string input = "top\r\n";
    for (int i = 1; i < 25; ++i) input += "line " + std::to_string(i) + "\r\n";
    input += "\x1b[44mlast";
    Screen s(input);
    EXPECT_EQ(s.row(0, 0, 6), "line 1");
    EXPECT_EQ(s.row(23, 0, 7), "line 24");
    EXPECT_EQ(s.row(24, 0, 4), "last");
    // Column 10 lies beyond the four letters of "last", so it still shows what the scroll filled
    // in. That happened under attribute 7, before the escape set the blue background.
    EXPECT_EQ(s.attr(24, 10), 7) << "the row that came free before the colour changed";
    EXPECT_EQ(s.video.cursor_row(0), 24);
}

TEST(DosConsole, BellRingsAndPrintsNothing) {
    // The literal is split because b is a hex digit and would otherwise become part of the \x07
    // escape.
    Screen s("a\x07"
             "b");
    EXPECT_EQ(s.bells, 1);
    EXPECT_EQ(s.row(0, 0, 3), "ab ");
}

TEST(DosConsole, AnUnclosedStringDoesNotSwallowTheSession) {
    // Finding the tail in row 0 also shows that most of the 300 letters were swallowed, since at
    // most 76 of them could stand before it in 80 columns.
    Screen s("\x1b[\"" + std::string(300, 'k') + "tail");
    // The bounded quote gives up; what follows shows again.
    EXPECT_NE(s.row(0).find("tail"), std::string::npos);
    // This string is closed by a BEL, but only after 5000 letters. The text behind it may land
    // anywhere, so all 25 rows are joined before the search, which also finds a word wrapped at
    // the right edge.
    Screen t("\x1b]" + std::string(5000, 'k') + "\x07" + "after");
    std::string all;
    for (int r = 0; r < 25; ++r) all += t.row(r);
    EXPECT_NE(all.find("after"), std::string::npos);
}

// What put() says of each byte: p plain, s a complete sequence, . taken into (or dropped with) one.
TEST(DosConsole, PutTellsWhatEachByteWas) {
    // Each result has one character per input byte. For ESC [ 3 CR that is three dots and a p: the
    // CR ends the unfinished sequence and still counts as plain.
    const struct {
        const char* name;
        std::string input;
        std::string results;
    } cases[] = {
        {"text and a sequence", "a\x1b[31mb", "p....sp"},
        {"a control byte breaks a sequence and is read again", "\x1b[3\r", "...p"},
        {"an ESC breaks a sequence and begins the next", "\x1b[3\x1b[m", ".....s"},
        {"a control byte after an intermediate acts", "\x1b(\n", "..p"},
        {"ESC then a control byte: the byte acts", "\x1b\n", ".p"},
        {"ESC other than backslash in a string begins an escape", "\x1b]0\x1b[Hx", ".....sp"},
        {"a string ended by BEL", "\x1b]t\x07x", "....p"},
    };
    for (const auto& c : cases) {
        pc::TextVideo video;
        pc::Console console(video, [] {});
        std::string results;
        for (const char ch : c.input) {
            // The cast keeps bytes above 127 from turning negative where char is signed.
            const pc::AnsiParser::Result r = console.put(uint8_t(ch));
            results += r == pc::AnsiParser::Result::plain      ? 'p'
                       : r == pc::AnsiParser::Result::sequence ? 's'
                                                               : '.';
            if (r == pc::AnsiParser::Result::plain) {
                // Must hold as well for a control byte that has just broken off a sequence.
                EXPECT_EQ(console.parser().plain_byte(), uint8_t(ch)) << c.name;
            }
        }
        EXPECT_EQ(results, c.results) << c.name;
    }
    pc::TextVideo video;
    pc::Console console(video, [] {});
    for (const char ch : std::string("\x1b[?5;12H")) console.put(uint8_t(ch));
    // The finished sequence can still be read after its final byte was put. Parameters are indexed
    // from 0, so param(1, 0) is the 12.
    const pc::ControlSequence& seq = console.parser().sequence();
    EXPECT_EQ(seq.final, 'H');
    EXPECT_EQ(seq.marker, '?');
    EXPECT_EQ(seq.count, 2);
    EXPECT_EQ(seq.param(1, 0), 12);
}

TEST(DosConsole, SplitAcrossWritesAndSharingTheBiosCursor) {
    pc::Headless h;
    h.run([] {
        pc::bios_set_video_mode(3);
        pc::bios_set_cursor(0, 6, 70);
        // The first write ends inside the number. The parser has to keep its state between calls
        // for the 3 and the 2 to join to 32, green.
        pc::dos_write(1, "\x1b[3", 3);
        pc::dos_write(1, "2mgreen", 7);
    });
    test_support::expect_rows(h, 0, 6, {test_support::at_column(70, "green")});
    EXPECT_EQ(h.cell(0, 6, 70).attr, 2);
    // Five letters from column 70 on. A console with a cursor of its own would have ignored the
    // position set through the BIOS call.
    EXPECT_EQ(h.cursor_col(0), 75);
}

} // namespace
