// Sector lookup and the hex geometry: finding numbers in map_lines, the neighbour offsets, and
// reading and writing the three-column cells.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/incoming_line.h"
#include "map/map_store.h"
#include "map/sector_lookup.h"
#include "map_fixture.h"
#include "tests/support/program_at_start.h"

using map_test::Rows;

namespace {

// One search and its outcome. Where found is false, row and col hold the values the test put there
// beforehand, since a failed search must not write to them.
struct FindCase {
    const char* name;
    Rows map;
    int16_t number;
    bool found;
    int16_t row;
    int16_t col;
};

using FindSector = test_support::ProgramAtStart;
using NeighbourPosition = test_support::ProgramAtStart;
using ReadSectorAt = test_support::ProgramAtStart;
using WriteSectorAt = test_support::ProgramAtStart;
using MapLineLength = test_support::ProgramAtStart;

// A run of digits counts as one number, and the column reported is that of its last digit. In "a
// 10 0" the 0 of 10 is therefore no match, and the lone 0 at column 5 is. Rows are searched from
// the top, so the 12 in row 3 wins over the one further left in row 8. Values wrap at 16 bits:
// 65537 - 65536 = 1. A map without digits does not hold sector 0, and a row whose first byte is
// NUL ends the map.
TEST_F(FindSector, FirstDigitRunWithTheNumberWins) {
    Rows twelve_twice(10, "            \n");
    twelve_twice[3] = "          12\n";
    twelve_twice[8] = "   12       \n";
    const std::string long_run(150, '1');
    const FindCase cases[] = {
        {"topmost row wins", twelve_twice, 12, true, 3, 11},
        {"a lone 5 before 15", {"x 5 15\n"}, 5, true, 0, 2},
        {"15 at its last digit", {"x 5 15\n"}, 15, true, 0, 5},
        {"leading zeros", {"|007|\n"}, 7, true, 0, 3},
        {"a lone 0", {"a 10 0\n"}, 0, true, 0, 5},
        {"four digits at the last one", {"  1234\n"}, 1234, true, 0, 5},
        {"beyond 16 bits wraps", {"  65537\n"}, 1, true, 0, 6},
        {"a row without LF", {"\n", " 42"}, 42, true, 1, 2},
        {"digits in the drawing count", {"--3--\n"}, 3, true, 0, 2},
        {"a digit run longer than a token", {long_run + " 7\n"}, 7, true, 0, 151},
        {"absent", {"  1\n", "  2\n"}, 3, false, -5, -6},
        {"an empty map", {}, 0, false, -5, -6},
        {"stops at the first empty row", {"  1\n", "", "  9\n"}, 9, false, -5, -6},
    };
    for (const FindCase& c : cases) {
        SCOPED_TRACE(c.name);
        map_test::set_map(c.map);
        // Values that no search can produce, so that a write on failure would show.
        int16_t row = -5;
        int16_t col = -6;
        // The result is a 16-bit truth value, -1 for found and 0 for not found.
        EXPECT_EQ(find_sector(c.number, row, col), c.found ? -1 : 0);
        EXPECT_EQ(row, c.row);
        EXPECT_EQ(col, c.col);
    }
}

// The 5 is at column 2, so the cursor rests on column 3 and a further scan would go on to the 6.
TEST_F(FindSector, SearchLeavesTheScannerWhereItStopped) {
    map_test::set_map({"  5  6\n"});
    int16_t row = 0;
    int16_t col = 0;
    ASSERT_TRUE(find_sector(5, row, col));
    EXPECT_STREQ(token, "5");
    EXPECT_EQ(scan_cursor, 3);
}

// The search goes through the scanner's number tokens, and the automations read on from where it
// left the scanner: the row it stopped in is in work_line, the run it matched in token and the
// cursor after that run, or, with no match, the cursor on the last row's end and token empty.
TEST_F(FindSector, LeavesTheScannerAsItsTokensWould) {
    // The run has 121 digits, more than the token holds. The 7 is the last of them, so whether it
    // is read decides between the values 0 and 7.
    const std::string long_row = std::string(120, '0') + "7\n";
    const std::string without_end = std::string(170, ' ') + "42"; // fills the row, no NUL or LF
    const struct {
        const char* name;
        Rows map;
        int16_t number;
        bool found;
        std::string token;
        int cursor;
        std::string work_line;
    } cases[] = {
        {"a match in the second row", {"  1\n", " 2 33 4\n"}, 33, true, "33", 5, " 2 33 4\n"},
        {"no match rests on the LF", {"  1\n", " 2 3\n"}, 9, false, "", 4, " 2 3\n"},
        {"no match in a row without LF", {"  1\n", " 2 3"}, 9, false, "", 4, " 2 3"},
        // The value is that of the 99 digits the token keeps (all zeros), the cursor past all.
        {"a run longer than a token", {long_row}, 0, true, std::string(99, '0'), 121, long_row},
        {"the 7 beyond the token is not read", {long_row}, 7, false, "", 121, long_row},
        {"a row that fills its bytes", {"  1\n", without_end}, 42, true, "42", 172, without_end},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Values from before the search must not pass for its results: the old token has to be
        // replaced or emptied, and the zeros remove what a longer row of the previous case left
        // behind.
        memset(work_line, 0, sizeof work_line);
        strcpy(token, "old");
        scan_cursor = -1;
        map_test::set_map(c.map);
        int16_t row = 0;
        int16_t col = 0;
        EXPECT_EQ(find_sector(c.number, row, col), c.found ? -1 : 0);
        EXPECT_STREQ(token, c.token.c_str());
        EXPECT_EQ(scan_cursor, c.cursor);
        // A row that fills its bytes has no NUL, so the length is bounded by map_row_bytes; a
        // plain string conversion could read past the row.
        EXPECT_EQ(std::string(work_line, strnlen(work_line, map_row_bytes)), c.work_line);
    }
}

// From 49,67 the directions run right, upper right, upper left, left, lower left, lower right.
// Neighbours in the same row are 6 columns away, the others 2 rows and 3 columns: direction 2
// gives 49 - 2 = 47 and 67 + 3 = 70. A direction outside 1 to 6 leaves row and col as they were,
// here -7 and -8.
TEST_F(NeighbourPosition, StepsAroundTheCellCounterClockwise) {
    const struct {
        int16_t direction;
        int16_t row;
        int16_t col;
    } cases[] = {
        {1, 49, 73}, {2, 47, 70}, {3, 47, 64}, {4, 49, 61},  {5, 51, 64},
        {6, 51, 70}, {0, -7, -8}, {7, -7, -8}, {-1, -7, -8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.direction);
        int16_t row = -7;
        int16_t col = -8;
        neighbour_position(c.direction, 49, 67, row, col);
        EXPECT_EQ(row, c.row);
        EXPECT_EQ(col, c.col);
    }
    // No range check: the result may lie outside the map.
    int16_t row = 0;
    int16_t col = 0;
    neighbour_position(3, 1, 2, row, col);
    EXPECT_EQ(row, -1);
    EXPECT_EQ(col, -1);
}

// The column given is the last of the three, so column 3 reads columns 1 to 3. Characters other
// than digits are skipped and the digits joined, which makes 12 of "1-2". Without a digit the
// result is -1, which keeps an empty cell apart from sector 0. Columns before 0 and rows outside
// the map add no digits: column 1 of "42x" reads -1 to 1 and gives 42.
TEST_F(ReadSectorAt, TakesTheDigitsOfTheThreeColumns) {
    const struct {
        const char* name;
        Rows map;
        int16_t row;
        int16_t col;
        int16_t value;
    } cases[] = {
        {"'  7'", {"x  7x\n"}, 0, 3, 7},
        {"' 42'", {"x 42x\n"}, 0, 3, 42},
        {"'513'", {"x513x\n"}, 0, 3, 513},
        {"'1-2'", {"x1-2x\n"}, 0, 3, 12},
        {"'1 2'", {"x1 2x\n"}, 0, 3, 12},
        {"'--5'", {"x--5x\n"}, 0, 3, 5},
        {"'---'", {"x---x\n"}, 0, 3, -1},
        {"blanks", {"x   x\n"}, 0, 3, -1},
        {"the LF and beyond are not digits", {"x 9\n"}, 0, 4, 9},
        {"a row without LF ends at its NUL", {"\n", "x 9"}, 1, 4, 9},
        {"columns before 0", {"42x\n"}, 0, 1, 42},
        {"a row outside the map", {"  7\n"}, 1, 2, -1},
        {"a negative row", {"  7\n"}, -1, 2, -1},
        {"a row beyond the store", {"  7\n"}, 500, 2, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        map_test::set_map(c.map);
        EXPECT_EQ(read_sector_at(c.row, c.col), c.value);
    }
}

// A write needs a number from 0 to 999 and three columns that all lie inside the row's text. In "x
// " the LF is at column 4, so a cell ending at 3 is written and one ending at 4 is refused as a
// whole. Leading places are filled with blanks, which also clears the old digits: 5 over 513
// leaves "  5".
TEST_F(WriteSectorAt, WritesRightAlignedOrNothingAtAll) {
    const struct {
        const char* name;
        Rows map;
        int16_t row;
        int16_t col;
        int16_t number;
        Rows after;
    } cases[] = {
        {"5 over '513'", {"x513x\n"}, 0, 3, 5, {"x  5x\n"}},
        {"7", {"x---x\n"}, 0, 3, 7, {"x  7x\n"}},
        {"42", {"x   x\n"}, 0, 3, 42, {"x 42x\n"}},
        {"105 keeps its zero", {"x   x\n"}, 0, 3, 105, {"x105x\n"}},
        {"0", {"x%@#x\n"}, 0, 3, 0, {"x  0x\n"}},
        {"the last cell before the LF", {"x   \n"}, 0, 3, 999, {"x999\n"}},
        {"a cell reaching the LF", {"x   \n"}, 0, 4, 7, {"x   \n"}},
        {"a cell reaching a row's end without LF", {"\n", "x  "}, 1, 3, 7, {"\n", "x  "}},
        {"a cell starting before column 0", {"   x\n"}, 0, 1, 7, {"   x\n"}},
        {"an empty row", {"   \n"}, 1, 2, 7, {"   \n"}},
        {"a negative row", {"   \n"}, -1, 2, 7, {"   \n"}},
        {"above 999", {"x    x\n"}, 0, 4, 1000, {"x    x\n"}},
        {"the largest number", {"x    x\n"}, 0, 4, 32767, {"x    x\n"}},
        {"a negative number", {"x   x\n"}, 0, 3, -1, {"x   x\n"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        map_test::set_map(c.map);
        write_sector_at(c.row, c.col, c.number);
        EXPECT_EQ(map_test::stored_rows(), c.after);
        // An empty row begins with NUL. Row 1 must be empty exactly when the expected map has a
        // single row, so a refused write to row 1 cannot have started one.
        EXPECT_EQ(map_lines[1][0] == '\0', c.after.size() < 2) << "a row appeared";
    }
}

// "abc" with its LF is 4 long and gives 2, the column of its last character; without the LF it
// gives 1. An empty row inside the store gives 0 - 2 = -2, up to row 150. Outside the store the
// result is 0, the same as for a text of two characters, so 0 alone does not tell that a row
// exists.
TEST_F(MapLineLength, IsTheTextLengthMinusTwoInsideTheStore) {
    map_test::set_map({"abc\n", "\n", "abc"});
    const struct {
        int16_t row;
        int16_t length;
    } cases[] = {
        {0, 2}, {1, -1}, {2, 1}, {3, -2}, {150, -2}, {151, 0}, {-1, 0}, {1000, 0}, {-32768, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(map_line_length(c.row), c.length) << c.row;
}

} // namespace
