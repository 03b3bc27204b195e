// The map file: loading with its limits and text translation, the question for another name, the
// atomic save, and the INITMAP template.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "common/settings.h"
#include "map/map_store.h"
#include "map/sector_lookup.h"
#include "map_fixture.h"
#include "platform/headless/headless.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/program_at_start.h"

using map_test::row_of;
using map_test::Rows;

namespace {

std::string lines_of(int count, const std::string& line) {
    std::string text;
    for (int i = 0; i < count; ++i) text += line;
    return text;
}

// The whole error output is compared with this text, so a stray extra line fails a test as well.
std::string abort_text(const std::string& message) {
    return "\nABORT:- " + message + "\n";
}

// One trip of a map: file is loaded, rows is what map_lines then holds, each with its LF but no CR
// before it, and written_back is what a save makes of them. For example, "ab\ncd\n" is held as
// "ab\n" and "cd\n" and saved as "ab\r\ncd\r\n".
struct LoadCase {
    const char* name;
    std::string file;
    Rows rows;
    std::string written_back;
};

// A row holds at most 170 characters, its LF counted: 169 and an LF fit, and so do 170 in a last
// line without one. The literals with text after \x1a are split in two because c and d are hex
// digits and would otherwise be read as part of the escape.
const LoadCase load_cases[] = {
    {"empty file", "", {}, ""},
    {"CR LF lines", "ab\r\ncd\r\n", {"ab\n", "cd\n"}, "ab\r\ncd\r\n"},
    {"LF-only lines gain CRs", "ab\ncd\n", {"ab\n", "cd\n"}, "ab\r\ncd\r\n"},
    {"last line without a line end", "ab\r\ncd", {"ab\n", "cd"}, "ab\r\ncd"},
    {"blank line does not end the map", "a\r\n\r\nb\r\n", {"a\n", "\n", "b\n"}, "a\r\n\r\nb\r\n"},
    {"lone CR stays", "a\rb\r\nc\r", {"a\rb\n", "c\r"}, "a\rb\r\nc\r"},
    // The map ends at a Ctrl-Z; what follows it is written back byte for byte, unless it is only
    // more Ctrl-Z bytes (a file that merely ends in them saves without them, as before).
    {"text after a Ctrl-Z is kept",
     "ab\r\n\x1a"
     "cd\r\n",
     {"ab\n"},
     "ab\r\n\x1a"
     "cd\r\n"},
    {"a Ctrl-Z inside a line", "ab\x1a\x1a\n", {"ab"}, "ab\x1a\x1a\n"},
    {"a file ending in a run of Ctrl-Z", "ab\r\n\x1a\x1a\x1a", {"ab\n"}, "ab\r\n"},
    {"only a Ctrl-Z", "\x1a", {}, ""},
    {"169 characters and LF",
     std::string(169, 'x') + "\n",
     {row_of(169, 'x')},
     std::string(169, 'x') + "\r\n"},
    {"last line of 170 without LF",
     "a\n" + std::string(170, 'x'),
     {"a\n", std::string(170, 'x')},
     "a\r\n" + std::string(170, 'x')},
    {"151 lines", lines_of(151, "x\n"), Rows(151, "x\n"), lines_of(151, "x\r\n")},
};

using MapFile = test_support::ProgramAtStart;
using MapTemplate = test_support::ProgramAtStart;

TEST_F(MapFile, LoadsRowsAndWritesThemBack) {
    for (const LoadCase& c : load_cases) {
        SCOPED_TRACE(c.name);
        reset_program_state();
        pc::Headless h;
        h.write_file("zn.map", c.file);
        pc::RunResult result = h.run([] { load_map(); });
        ASSERT_FALSE(result.exited) << h.err();
        EXPECT_EQ(map_test::stored_rows(), c.rows);
        // An empty row ends the map. With 151 lines, rows 0 to 150 are full and row 151 has to be
        // that end.
        EXPECT_EQ(map_lines[151][0], '\0');

        // The loaded file is overwritten before the save, so the bytes written back, those after a
        // Ctrl-Z included, can only come from what load_map kept in memory.
        h.write_file("zn.map", "old content that is longer than any of the maps above ...");
        result = h.run([] { save_map(); });
        ASSERT_FALSE(result.exited) << h.err();
        EXPECT_EQ(h.read_file("zn.map"), c.written_back);
    }
}

struct RefusedCase {
    const char* name;
    std::string file;
    std::string message;
};

// These cases lie just past the accepted ones: 152 lines, and 171 characters with or without an LF
// among them. The strings with a NUL are built with an explicit length, since a plain literal
// would be cut at it. The line number in the message counts from 1.
const RefusedCase refused_cases[] = {
    {"152 lines", lines_of(152, "x\n"), "Too many lines in Map file (150 max)"},
    {"170 characters and LF", "a\n" + row_of(170, 'x'), "Too many chars in Map file (169 max)"},
    {"last line of 171 without LF", std::string(171, 'x'), "Too many chars in Map file (169 max)"},
    {"200 characters", std::string(200, 'x') + "\n", "Too many chars in Map file (169 max)"},
    // A NUL would end its row, and the map at a row it starts: the next save would lose the rest.
    {"a NUL starting a line", "a\n" + std::string(1, '\0') + "b\nc\n",
     "zn.map holds a NUL byte in line 2: not a map file"},
    {"a NUL inside a line", std::string("ab\0cd\n", 6),
     "zn.map holds a NUL byte in line 1: not a map file"},
};

TEST_F(MapFile, RefusesMapsBeyondTheLimits) {
    for (const RefusedCase& c : refused_cases) {
        SCOPED_TRACE(c.name);
        reset_program_state();
        pc::Headless h;
        h.write_file("zn.map", c.file);
        // A refusal ends the program inside load_map, which the run reports as exited with its
        // status.
        pc::RunResult result = h.run([] { load_map(); });
        EXPECT_TRUE(result.exited);
        EXPECT_EQ(result.status, 255);
        EXPECT_EQ(h.err(), abort_text(c.message));
        EXPECT_EQ(h.read_file("zn.map"), c.file) << "the file is left as it was";
    }
}

struct QuestionCase {
    const char* name;
    std::string stdin_text;
    int questions;          // how many times the name was asked for
    std::string final_name; // the name the map was loaded from
};

TEST_F(MapFile, AsksForAnotherNameUntilAFileOpens) {
    // No zn.map exists here, so the first open fails and the questions start. The 80 letters are
    // longer than one answer can be: they use up two questions, and other.map answers the third.
    const QuestionCase cases[] = {
        {"a second name", "other.map\n", 1, "other.map"},
        {"CR LF after the name", "other.map\r\n", 1, "other.map"},
        {"an empty answer and a missing file first", "\nnone.map\nother.map\n", 3, "other.map"},
        {"the rest of a long answer is the next answer",
         std::string(80, 'a') + "\n" + "other.map\n", 3, "other.map"},
        {"a last answer without LF", "other.map", 1, "other.map"},
    };
    for (const QuestionCase& c : cases) {
        SCOPED_TRACE(c.name);
        reset_program_state();
        pc::Headless h;
        h.write_file("other.map", "  7\r\n");
        h.stdin_text(c.stdin_text);
        pc::RunResult result = h.run([] { load_map(); });
        ASSERT_FALSE(result.exited) << h.err();
        // The accepted name replaces the one in the settings, which is also where save_map takes
        // its name from.
        EXPECT_STREQ(settings.map_file_name, c.final_name.c_str());
        EXPECT_EQ(map_test::stored_rows(), Rows{"  7\n"});
        // Every question begins with the name that could not be found.
        std::string out = h.out();
        // Searching backwards from position 0 can match only at the very start, so this checks how
        // the output begins.
        EXPECT_EQ(out.rfind("Could not find zn.map\nEnter map file name: ", 0), 0u) << out;
        size_t questions = 0;
        // Counts the prompts by searching on from just past the start of the last one found.
        for (size_t at = out.find("Enter map file name: "); at != std::string::npos;
             at = out.find("Enter map file name: ", at + 1))
            ++questions;
        EXPECT_EQ(questions, size_t(c.questions));
    }
}

TEST_F(MapFile, EndOfInputWhileAskingIsAFatalErrorNamingTheFile) {
    const std::string inputs[] = {"", "none.map\n"};
    // Paired with inputs by index: the error names the file tried last, which is the configured
    // one when no answer came at all.
    const std::string missing[] = {"zn.map", "none.map"};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(inputs[i]);
        reset_program_state();
        pc::Headless h;
        h.stdin_text(inputs[i]);
        pc::RunResult result = h.run([] { load_map(); });
        EXPECT_TRUE(result.exited);
        EXPECT_EQ(result.status, 255);
        EXPECT_EQ(h.err(),
                  abort_text("Could not find " + missing[i] + " and no other name was given"));
    }
}

TEST_F(MapFile, SaveReplacesTheWholeFileAndLeavesNothingBehind) {
    map_test::set_map({"  1\n", "|---|\n"});
    pc::Headless h;
    // The old file has 150 lines of 102 bytes, the new one 12 bytes in all, so any old text left
    // behind would show.
    h.write_file("zn.map", lines_of(150, std::string(100, 'o') + "\r\n"));
    pc::RunResult result = h.run([] { save_map(); });
    ASSERT_FALSE(result.exited) << h.err();
    EXPECT_EQ(h.read_file("zn.map"), "  1\r\n|---|\r\n");
    // The map itself must be the only entry of the folder.
    int entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(h.dir()))
        ++entries;
    EXPECT_EQ(entries, 1) << "a temporary file was left behind";
}

// A failed save never loses the session's map: the fatal error keeps its line, and a second one
// names the rescue file that holds the map, beside it or in the home folder.
TEST_F(MapFile, SaveThatCannotReplaceTheFileIsFatalAndKeepsWhatWasThere) {
    map_test::set_map({"new\n"});
    pc::Headless h;
    // The rescue file's name carries the time, so the clock is fixed to make the name known.
    h.wall_clock(map_test::rescue_clock());
    // A directory where the map should be cannot be replaced by a file.
    std::filesystem::create_directory(h.dir() + "/zn.map");
    // Reading this file back shows that the failed save did not clear the directory out of its
    // way.
    h.write_file("zn.map/inside", "kept");
    pc::RunResult result = h.run([] { save_map(); });
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.status, 255);
    const std::string rescue = "zn.map.rescue-" + map_test::rescue_stamp;
    EXPECT_EQ(h.err(),
              abort_text("Could not write zn.map") + "The map of this run is in " + rescue + "\n");
    EXPECT_EQ(h.read_file("zn.map/inside"), "kept");
    EXPECT_EQ(h.read_file(rescue), "new\r\n");
}

// A full disk, as a file size limit (which binds the superuser too): the new map cannot be
// written whole, so the old one must stay as it was and no partial file may be left; no rescue
// file can be written either, and the error says so.
TEST_F(MapFile, SaveOnAFullDiskIsFatalAndKeepsTheOldMap) {
    // Each row is saved as 160 characters, CR and LF, so the map needs 150 * 162 = 24300 bytes,
    // far above the limit of 4096 set below.
    map_test::set_map(Rows(150, row_of(160, '-')));
    pc::Headless h;
    const std::string old_map = lines_of(3, "old map line\r\n");
    h.write_file("zn.map", old_map);
    // Set only after the old map is written and lifted before the results are checked, so that it
    // bears on the save alone.
    test_support::FileSizeLimit full_disk(4096);
    ASSERT_TRUE(full_disk.in_force());
    pc::RunResult result = h.run([] { save_map(); });
    full_disk.lift();
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.status, 255);
    EXPECT_EQ(h.err(), abort_text("Could not write zn.map") +
                           "No rescue file could be written either: the map of this run is lost\n");
    EXPECT_EQ(h.read_file("zn.map"), old_map);
    int entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(h.dir()))
        ++entries;
    EXPECT_EQ(entries, 1) << "a partial file was left behind";
    EXPECT_TRUE(std::filesystem::is_empty(h.home_dir()));
}

TEST_F(MapFile, SaveWithoutADirectoryIsFatalAndRescuesTheMapInTheHomeFolder) {
    map_test::set_map({"new\n"});
    // The folder nowhere does not exist, so neither the map nor a rescue file beside it can be
    // written, and the home folder is what remains.
    strcpy(settings.map_file_name, "nowhere/zn.map");
    pc::Headless h;
    h.wall_clock(map_test::rescue_clock());
    pc::RunResult result = h.run([] { save_map(); });
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.status, 255);
    // The rescue file takes only the last part of the map's name, without its folder, and the
    // message gives its full path.
    const std::string rescue = h.home_dir() + "/zn.map.rescue-" + map_test::rescue_stamp;
    EXPECT_EQ(h.err(), abort_text("Could not write nowhere/zn.map") + "The map of this run is in " +
                           rescue + "\n");
    EXPECT_EQ(map_test::file_text(rescue), "new\r\n");
}

// The template's lines as the player sees them in the file.
const char* const border =
    "|==========================================================================================="
    "===============================|";
const char* const group_1 =
    "|       ---   ---   ---   ---   ---   ---   ---   ---   ---   ---   ---   ---   ---   ---   "
    "---   ---   ---   ---   ---    |";
const char* const group_2 =
    "|   /   \\ /   \\ /   \\ /   \\ /   \\ /   \\ /   \\ /   \\ /   \\ /   \\ /   \\ /   \\ /   "
    "\\ /   \\ /   \\ /   \\ /   \\ /   \\ /   \\ /    |";
const char* const group_3 =
    "|    ---   ---   ---   ---   ---   ---   ---   ---   ---   ---   ---   ---   ---   ---   ---"
    "   ---   ---   ---   ---       |";
const char* const group_4 =
    "|    \\ /   \\ /   \\ /   \\ /   \\ /   \\ /   \\ /   \\ /   \\ /   \\ /   \\ /   \\ /   \\ "
    "/   \\ /   \\ /   \\ /   \\ /   \\ /   \\ /   \\   |";
// The same as group_1 but for the 1 in column 67, the position at which find_sector must report
// sector 1.
const char* const sector_1_line =
    "|       ---   ---   ---   ---   ---   ---   ---   ---   ---   ---  1---   ---   ---   ---   "
    "---   ---   ---   ---   ---    |";

// Builds the file apart from the code under test: a border, 99 grid rows and a border again, 101
// lines in all.
std::string expected_template() {
    const char* const group[4] = {group_1, group_2, group_3, group_4};
    std::string text = std::string(border) + "\r\n";
    for (int row = 1; row <= 99; ++row) {
        // Row 1 starts the cycle with group_1. Row 49 falls on (49 - 1) % 4 = 0, a group_1 row,
        // which is why its special line is a variant of that one.
        const char* line = row == 49 ? sector_1_line : group[(row - 1) % 4];
        text += std::string(line) + "\r\n";
    }
    return text + border + "\r\n";
}

TEST_F(MapTemplate, IsWrittenByteForByteAndLoadsAsAnEmptyGrid) {
    pc::Headless h;
    pc::RunResult result = h.run([] {
        create_map_template();
        load_map();
    });
    ASSERT_FALSE(result.exited) << h.err();
    EXPECT_EQ(h.read_file("zn.map"), expected_template());

    ASSERT_EQ(map_test::stored_rows().size(), 101u);
    // Column 0 holds the left-hand bar and column 123 the right-hand one.
    for (int16_t row = 0; row <= 100; ++row) EXPECT_EQ(map_line_length(row), 123) << row;
    int16_t row = 0;
    int16_t col = 0;
    EXPECT_TRUE(find_sector(1, row, col));
    EXPECT_EQ(row, 49);
    EXPECT_EQ(col, 67);
    // Apart from the 1 of sector 1 the new grid must hold no digit, or a sector number would
    // already be on the map.
    int digits = 0;
    for (const std::string& line : map_test::stored_rows())
        for (char ch : line) digits += ch >= '0' && ch <= '9';
    EXPECT_EQ(digits, 1);
}

// Walks the grid from sector 1 with a stack of positions still to visit, taking all six directions
// from each. A step that missed the pattern would land on drawn characters or change the number of
// cells reached.
TEST_F(MapTemplate, NeighbourStepsFromSectorOneReachExactlyTheThousandBlankCells) {
    pc::Headless h;
    ASSERT_FALSE(h.run([] {
                      create_map_template();
                      load_map();
                  }).exited);
    // Indexed by map row 0 to 100 and column 0 to 123, the full size of the template.
    bool seen[101][124] = {};
    std::vector<std::pair<int16_t, int16_t>> todo = {{49, 67}};
    seen[49][67] = true;
    int cells = 0;
    while (!todo.empty()) {
        auto [row, col] = todo.back();
        todo.pop_back();
        ++cells;
        // A cell is three characters wide and is addressed by its last one, so column 67 stands
        // for columns 65 to 67.
        std::string cell(&map_lines[row][col - 2], 3);
        if (row != 49 || col != 67) {
            EXPECT_EQ(cell, "   ") << row << "," << col;
        }
        for (int16_t direction = 1; direction <= 6; ++direction) {
            int16_t next_row = row;
            int16_t next_col = col;
            neighbour_position(direction, row, col, next_row, next_col);
            // Stay off the border: rows 1 to 99, and whole cells between columns 0 and 123.
            if (next_row < 1 || next_row > 99 || next_col - 2 < 1 || next_col > 122) continue;
            if (seen[next_row][next_col]) continue;
            // Marked when it is pushed, not when it is popped: a cell has several neighbours, and
            // would otherwise be pushed and counted once for each.
            seen[next_row][next_col] = true;
            todo.push_back({next_row, next_col});
        }
    }
    // The count includes the starting cell, sector 1 itself.
    EXPECT_EQ(cells, 1000);
}

TEST_F(MapTemplate, UnwritableNameIsFatalWithItsOwnMessage) {
    strcpy(settings.map_file_name, "nowhere/new.map");
    pc::Headless h;
    pc::RunResult result = h.run([] { create_map_template(); });
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.status, 255);
    // Only the abort line is expected: unlike a failed save, this has no map of the session to
    // rescue and says nothing about one.
    EXPECT_EQ(h.err(), abort_text("Could not write nowhere/new.map)"));
}

} // namespace
