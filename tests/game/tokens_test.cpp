// The scanner over work_line and the map line reader.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/incoming_line.h"
#include "common/tokens.h"
#include "platform/headless/headless.h"
#include "platform/pc.h"
#include "tests/support/program_at_start.h"

namespace {

// Tests the scanner that cuts numbers and words out of work_line, and the reader that fills
// work_line from a map file. A scan starts at scan_cursor, leaves its find in token and moves the
// cursor past it, so number and word scans can follow each other on one line. All three are
// globals, so each new line must be loaded here, which also rewinds the cursor. Clearing the
// buffer first supplies the closing NUL, so a line must be shorter than work_line.
void scan(const std::string& line) {
    ASSERT_LT(line.size(), sizeof work_line);
    memset(work_line, 0, sizeof work_line);
    memcpy(work_line, line.data(), line.size());
    scan_cursor = 0;
}

enum Kind { number, word };

// The tokens that repeated scans of one kind give, up to the first that finds nothing.
std::vector<std::string> tokens_of(const std::string& line, Kind kind) {
    scan(line);
    std::vector<std::string> found;
    while (kind == number ? next_number_token() : next_word_token()) found.emplace_back(token);
    EXPECT_STREQ(token, "") << "a scan that finds nothing leaves token empty";
    return found;
}

using Tokens = std::vector<std::string>;

using Scanner = test_support::ProgramAtStart;
using MapLineReader = test_support::ProgramAtStart;

// A sign or comma is not part of a number: "-12" gives 12 and "1,234" gives two tokens. In
// "abc\nxyz9" the 9 is not found, because a scan does not go past the LF.
TEST_F(Scanner, NumbersAreRunsOfDigits) {
    struct Case {
        std::string line;
        Tokens numbers;
    } cases[] = {
        {"Sector  : 512 in", {"512"}},
        {"-12", {"12"}},
        {"1,234", {"1", "234"}},
        {"Warps 5\r", {"5"}},
        {"abc\nxyz9", {}},
        {"", {}},
        {"007", {"007"}},
        {"Warps lead to 5, 12, 98, 301, 77, 400", {"5", "12", "98", "301", "77", "400"}},
    };
    for (const Case& c : cases) EXPECT_EQ(tokens_of(c.line, number), c.numbers) << c.line;
}

// CR is no separator, so the last word of "Warps 5\r" keeps it; brackets stay in their word too.
TEST_F(Scanner, WordsAreRunsBetweenSeparators) {
    struct Case {
        std::string line;
        Tokens words;
    } cases[] = {
        {" , class 3", {"class", "3"}},     {"Warps 5\r", {"Warps", "5\r"}},
        {"a\tb,c d", {"a", "b", "c", "d"}}, {"one\ntwo", {"one"}},
        {"(Trading)", {"(Trading)"}},       {"  ,, ", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(tokens_of(c.line, word), c.words) << c.line;
}

TEST_F(Scanner, StopsOnTheLineEnd) {
    scan("Sector  : 512 in");
    ASSERT_TRUE(next_number_token());
    EXPECT_STREQ(token, "512");
    EXPECT_FALSE(next_number_token());
    EXPECT_EQ(scan_cursor, 16) << "resting on the NUL";
    EXPECT_FALSE(next_number_token()) << "and staying there";

    scan("abc\nxyz9");
    EXPECT_FALSE(next_number_token());
    EXPECT_EQ(scan_cursor, 3) << "resting on the LF";

    // The number scan carries on where the word scan stopped, so it finds the 3 behind "class".
    scan(" , class 3");
    ASSERT_TRUE(next_word_token());
    EXPECT_STREQ(token, "class");
    ASSERT_TRUE(next_number_token());
    EXPECT_STREQ(token, "3");
}

TEST_F(Scanner, CutsLongRunsButPassesThemWhole) {
    // token keeps the first 99 of the 150 digits; the other 51 are skipped, so the next scan
    // reaches 42.
    scan(std::string(150, '7') + " 42");
    ASSERT_TRUE(next_number_token());
    EXPECT_EQ(std::string(token), std::string(99, '7'));
    ASSERT_TRUE(next_number_token());
    EXPECT_STREQ(token, "42") << "the rest of the long run is not a second number";

    scan(std::string(199, 'w'));
    ASSERT_TRUE(next_word_token());
    EXPECT_EQ(strlen(token), 99u);
    EXPECT_EQ(scan_cursor, 199);
    EXPECT_FALSE(next_word_token());
}

TEST_F(Scanner, SeparatorsAreNulTabLfBlankAndComma) {
    for (int ch = 0; ch < 256; ++ch) {
        bool separator = ch == 0 || ch == 9 || ch == 10 || ch == 32 || ch == 44;
        EXPECT_EQ(is_separator(uint8_t(ch)), separator ? -1 : 0) << ch;
    }
}

// Values wrap at 16 bits: 32768 becomes 32768 - 65536 = -32768, and 65537 becomes 1. An empty
// token counts as 0.
TEST_F(Scanner, TokenValueIsSixteenBit) {
    struct Case {
        const char* digits;
        int16_t value;
    } cases[] = {
        {"", 0},           {"0", 0},     {"472", 472}, {"32767", 32767},
        {"32768", -32768}, {"65536", 0}, {"65537", 1}, {"007", 7},
    };
    for (const Case& c : cases) {
        strcpy(token, c.digits);
        EXPECT_EQ(token_value(), c.value) << c.digits;
    }
}

TEST_F(MapLineReader, ReadsOneTextLineAtATime) {
    pc::Headless h;
    const std::string long_line(250, 'L');
    // The 0x1A byte ends the text, so "after" is never read. It is a separate literal because the
    // hex escape would otherwise swallow its "a".
    h.write_file("zn.map", "first\r\nsecond\n" + long_line + "\nlast\x1A" + "after");
    std::vector<std::string> lines;
    h.run([&] {
        int handle = pc::dos_open("zn.map", "r");
        ASSERT_GE(handle, 0);
        while (!pc::dos_at_end(handle)) {
            // Moved off 0 before each read, to show that the reader rewinds it.
            scan_cursor = 5;
            read_map_line(handle);
            EXPECT_EQ(scan_cursor, 0);
            lines.emplace_back(work_line);
        }
        pc::dos_close(handle);
    });
    // One read takes at most 199 characters, so the line of 250 comes back as 199 and then 51 with
    // the LF. The CR of "first" is dropped, and "last" has no LF to keep.
    std::vector<std::string> expected = {"first\n", "second\n", std::string(199, 'L'),
                                         std::string(51, 'L') + "\n", "last"};
    EXPECT_EQ(lines, expected);
}

} // namespace
