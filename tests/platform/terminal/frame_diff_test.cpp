// The frame diff: which cells of the shown frame must be drawn again, as runs along a row.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "platform/terminal/frame_diff.h"

namespace pc {
// googletest finds this by the namespace of its argument, so it has to stand in pc beside CellRun;
// elsewhere a failed comparison would print the run as raw bytes.
void PrintTo(const CellRun& run, std::ostream* os) {
    *os << "row " << run.row << " col " << run.col << " length " << run.length;
}
} // namespace pc

namespace {

using pc::CellRun;
using pc::Frame;

// A frame of blanks (light grey on black) with text written into it.
struct Write {
    // Rows and columns count from 0, so {24, 79} is the last cell of the screen.
    int row;
    int col;
    std::string text;
    uint8_t attr = 0x07;
};

// Writes are applied in order, a later one replacing the cells of an earlier one. Text is not
// wrapped here, so a write has to end by column 79.
Frame frame(const std::vector<Write>& writes) {
    Frame f;
    f.cells.fill(Frame::Cell{' ', 0x07});
    for (const Write& w : writes) {
        for (size_t i = 0; i < w.text.size(); ++i)
            f.at(w.row, w.col + int(i)) = Frame::Cell{uint8_t(w.text[i]), w.attr};
    }
    return f;
}

std::vector<CellRun> changes(const Frame& shown, const Frame& next, bool everything = false) {
    // The seed is a run no screen could give. If frame_changes appended to its output instead of
    // replacing it, this run would remain and the comparisons would fail.
    std::vector<CellRun> out = {CellRun{99, 99, 99}}; // replaced, not appended to
    pc::frame_changes(shown, next, everything, out);
    return out;
}

// A cell counts as changed when its character or its colour differs. From "Sector 1234" to "Vector
// 1284" at column 10, S and 3 change, giving runs of one cell at columns 10 and 19. Taking " 1234"
// away gives a run from column 17, not 16, because the space there equals the blank that replaces
// it.
TEST(FrameDiff, GivesTheChangedCellsAsRuns) {
    const Frame base = frame({{3, 10, "Sector 1234"}, {24, 0, "status"}});
    const struct {
        const char* name;
        std::vector<Write> next;
        std::vector<CellRun> expected;
    } cases[] = {
        {"nothing changed", {{3, 10, "Sector 1234"}, {24, 0, "status"}}, {}},
        {"one cell", {{3, 10, "Sector 1235"}, {24, 0, "status"}}, {{3, 20, 1}}},
        {"a colour alone",
         {{3, 10, "Sector 1234"}, {24, 0, "stat"}, {24, 4, "us", 0x1E}},
         {{24, 4, 2}}},
        {"two runs in a row, a gap between",
         {{3, 10, "Vector 1284"}, {24, 0, "status"}},
         {{3, 10, 1}, {3, 19, 1}}},
        {"runs in several rows, top to bottom",
         {{0, 0, "A"}, {3, 10, "Sector 1234"}, {24, 0, "STATUS"}},
         {{0, 0, 1}, {24, 0, 6}}},
        {"the first and the last cell of the screen",
         {{0, 0, "<"}, {3, 10, "Sector 1234"}, {24, 0, "status"}, {24, 79, ">"}},
         {{0, 0, 1}, {24, 79, 1}}},
        {"a whole row",
         {{3, 10, "Sector 1234"}, {24, 0, "status"}, {12, 0, std::string(80, '-')}},
         {{12, 0, 80}}},
        {"text taken away", {{3, 10, "Sector"}, {24, 0, "status"}}, {{3, 17, 4}}},
    };
    for (const auto& c : cases) EXPECT_EQ(changes(base, frame(c.next)), c.expected) << c.name;
}

// Both frames are the same object, so the runs can come only from the everything flag.
TEST(FrameDiff, EverythingGivesEveryRowWhole) {
    const Frame same = frame({{3, 10, "Sector 1234"}});
    const std::vector<CellRun> runs = changes(same, same, true);
    // The loop below indexes runs by row, so a wrong count has to stop the test here.
    ASSERT_EQ(runs.size(), size_t(pc::screen_rows));
    for (int row = 0; row < pc::screen_rows; ++row)
        EXPECT_EQ(runs[size_t(row)], (CellRun{row, 0, pc::screen_cols}));
}

} // namespace
