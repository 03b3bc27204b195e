// The map views on the headless PC: the map window's geometry, colours, title and closing, and the
// full-screen map on page 1 with its wait.
#include <gtest/gtest.h>

#include <functional>

#include <cstring>
#include <string>

#include "common/settings.h"
#include "console/keyboard.h"
#include "console/screen.h"
#include "game/game_mode.h"
#include "map/map_view.h"
#include "map_fixture.h"
#include "platform/headless/headless.h"
#include "tests/support/program_at_start.h"

using map_test::Rows;

namespace {

// Text attributes hold the foreground in the low four bits and the background above them, so both
// of these stand on black. Yellow is brown with the intensity bit set (6 + 8), and it is how the
// views mark the three columns of the centre cell.
constexpr uint8_t brown = 6;
constexpr uint8_t yellow = 14;

// Row 1 holds sector 5 with a port mark, a number and the other marks; row 2 is short.
const Rows view_map = {
    "abcdefghij\n",
    "  5! 12#  *\n",
    "xy\n",
    "%@+ 42\n",
};

// One screen cell to check. The position is a screen row and column, not a map one, so each test
// has to add its view's offset to the map position first.
struct Expected {
    int row;
    int col;
    char ch;
    uint8_t attr;
};

void expect_cells(const pc::Headless& h, int page, const std::vector<Expected>& cells) {
    for (const Expected& e : cells) {
        pc::Cell cell = h.cell(page, e.row, e.col);
        // Box characters such as char(201) are negative where char is signed. The cast brings back
        // the code 201 that the cell holds; without it the comparison would fail on such
        // platforms.
        EXPECT_EQ(cell.ch, uint8_t(e.ch)) << "page " << page << " at " << e.row << "," << e.col;
        EXPECT_EQ(cell.attr, e.attr) << "page " << page << " at " << e.row << "," << e.col;
    }
}

// All four bounds are inclusive, and the colour is checked as well as the character: a blank that
// the map view drew (6) differs from one that it never touched (7).
void expect_blank_rect(const pc::Headless& h, int page, int top, int bottom, int left, int right,
                       uint8_t attr) {
    for (int row = top; row <= bottom; ++row)
        for (int col = left; col <= right; ++col) {
            pc::Cell cell = h.cell(page, row, col);
            EXPECT_EQ(cell.ch, ' ') << row << "," << col;
            EXPECT_EQ(cell.attr, attr) << row << "," << col;
        }
}

using MapWindow = test_support::ProgramAtStart;
using FullMap = test_support::ProgramAtStart;

// The inside of the window is rows 1 to 9 and columns 58 to 78, so its middle is row 5, column 68.
// The view's column is the last of the centre cell's three, hence map column 2 lands on 69 and the
// yellow cell covers 67 to 69. Marks such as ! keep their own colours. The LF at the end of a map
// row shows as a blank: that of row 0, at map column 10, falls on screen column 77.
TEST_F(MapWindow, ShowsTheMapAroundTheCentreInItsColours) {
    map_test::set_map(view_map);
    pc::Headless h;
    // A run is exhausted when the program still waits for input after the script has run out.
    // Neither call here waits for input, so the run must end by returning.
    ASSERT_FALSE(h.run([] {
                      open_map_window();
                      draw_map_window(1, 2);
                  }).exhausted);
    EXPECT_EQ(map_view.row, 1);
    EXPECT_EQ(map_view.col, 2);
    // Map column m shows at screen column m + 67, map row r at screen row r + 4.
    expect_cells(
        h, 0,
        {
            {4, 67, 'a', brown},  {4, 76, 'j', brown},  {4, 77, ' ', brown}, {5, 67, ' ', yellow},
            {5, 68, ' ', yellow}, {5, 69, '5', yellow}, {5, 70, '!', 13},    {5, 72, '1', brown},
            {5, 73, '2', brown},  {5, 74, '#', 9},      {5, 77, '*', 12},    {5, 78, ' ', brown},
            {6, 67, 'x', brown},  {6, 68, 'y', brown},  {6, 69, ' ', brown}, {7, 67, '%', 12},
            {7, 68, '@', 10},     {7, 69, '+', brown},  {7, 71, '4', brown}, {7, 72, '2', brown},
        });
    // Map rows -3 to -1 and 4 and 5, and map columns -9 to -1, are blank.
    expect_blank_rect(h, 0, 1, 3, 58, 78, brown);
    expect_blank_rect(h, 0, 8, 9, 58, 78, brown);
    expect_blank_rect(h, 0, 4, 4, 58, 66, brown);
    expect_blank_rect(h, 0, 6, 7, 58, 66, brown);
}

// The centre moves to map row 2, column 3, so a map row r shows at r + 3 and a map column m at m +
// 66. The centre cell is map columns 1 to 3 of the short row "xy": the highlight still covers
// three columns, although the last two lie on the LF and past it.
TEST_F(MapWindow, CentreNearTheMapsCornerShowsBlanksBeforeIt) {
    map_test::set_map(view_map);
    pc::Headless h;
    ASSERT_FALSE(h.run([] {
                      open_map_window();
                      draw_map_window(2, 3);
                  }).exhausted);
    // Map rows -2 and -1 in screen rows 1 and 2; map columns -8 to -1 in screen columns 58 to 65.
    expect_blank_rect(h, 0, 1, 2, 58, 78, brown);
    expect_blank_rect(h, 0, 3, 9, 58, 65, brown);
    expect_cells(h, 0,
                 {{3, 66, 'a', brown},
                  {5, 66, 'x', brown},
                  {5, 67, 'y', yellow},
                  {5, 68, ' ', yellow},
                  {5, 69, ' ', yellow},
                  {6, 66, '%', 12}});
}

// The window was never opened, so the call must neither draw nor move the view. -1 in both fields
// is the unset view, and attribute 7 over all 25 rows and 80 columns is the untouched screen.
TEST_F(MapWindow, DrawingWhileClosedChangesNothing) {
    map_test::set_map(view_map);
    pc::Headless h;
    ASSERT_FALSE(h.run([] { draw_map_window(1, 2); }).exhausted);
    EXPECT_EQ(map_view.row, -1);
    EXPECT_EQ(map_view.col, -1);
    expect_blank_rect(h, 0, 0, 24, 0, 79, 7);
}

// The frame spans columns 57 to 79 with its middle at 68, and the title starts at 68 minus half
// its length, rounded down. "<zn.map>" has 8 characters and starts at 64; "<a.map>" has 7 and
// starts at 65; the longest one has 20 and starts at 58.
TEST_F(MapWindow, OpeningDrawsTheFrameAndTheCentredTitle) {
    const struct {
        const char* name;
        int first_col;
    } cases[] = {{"zn.map", 64}, {"a.map", 65}, {"maps/eighteen.chrs", 58}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture sets up once for the whole test, so each pass must reset the state itself,
        // or the window would still be open from the previous name.
        reset_program_state();
        strcpy(settings.map_file_name, c.name);
        pc::Headless h;
        int16_t attr_after = 0;
        ASSERT_FALSE(h.run([&] {
                          // Opening draws in colours 22 and 48. The caller's own colour must be
                          // back afterwards, or its next output would come out in the frame's.
                          text_attr = 7;
                          open_map_window();
                          attr_after = text_attr;
                      }).exhausted);
        EXPECT_EQ(map_window_open, -1);
        EXPECT_EQ(attr_after, 7);
        const std::string title = "<" + std::string(c.name) + ">";
        for (size_t i = 0; i < title.size(); ++i)
            expect_cells(h, 0, {{0, c.first_col + int(i), title[i], 48}});
        // The cells on both sides of the title still have the frame's colour, so the title colours
        // its own cells and no others.
        EXPECT_EQ(h.cell(0, 0, c.first_col - 1).attr, 22);
        EXPECT_EQ(h.cell(0, 0, c.first_col + int(title.size())).attr, 22);
        expect_cells(h, 0,
                     {{0, 57, char(201), 22},
                      {10, 79, char(188), 22},
                      {5, 57, char(186), 22},
                      {5, 79, char(186), 22}});
        // The inside is left for draw_map_window.
        expect_blank_rect(h, 0, 1, 9, 58, 78, 7);
    }
}

// The terminal frame has its right edge at column 78, one column left of the map window's edge.
// Closing therefore has to blank column 79 too, beside redrawing the frame. The view keeps its
// position, which the full-screen map uses after the window is closed.
TEST_F(MapWindow, ClosingBlanksTheAreaAndRedrawsTheTerminalFrame) {
    map_test::set_map(view_map);
    pc::Headless h;
    ASSERT_FALSE(h.run([] {
                      text_attr = 7;
                      open_map_window();
                      draw_map_window(1, 2);
                      close_map_window();
                  }).exhausted);
    EXPECT_EQ(map_window_open, 0);
    EXPECT_EQ(map_view.row, 1);
    EXPECT_EQ(map_view.col, 2);
    for (int col = 57; col <= 77; ++col) expect_cells(h, 0, {{0, col, char(205), 5}});
    expect_cells(h, 0, {{0, 78, char(187), 5}, {0, 79, ' ', 7}});
    for (int row = 1; row <= 10; ++row)
        expect_cells(h, 0, {{row, 78, char(186), 5}, {row, 79, ' ', 7}});
    expect_blank_rect(h, 0, 1, 10, 57, 77, 7);
}

// Sector 42 ends at map row 3, column 5, so its last digit goes to screen column 69 and map column
// 0 to 64. The failed search for 77 comes second on purpose: it must return 0 and leave both the
// view and the drawn map as the first search set them.
TEST_F(MapWindow, CentresOnTheCurrentSectorOnlyWhenTheMapHoldsIt) {
    map_test::set_map(view_map);
    pc::Headless h;
    int16_t found = 0;
    int16_t missing = 0;
    ASSERT_FALSE(h.run([&] {
                      open_map_window();
                      current_sector = 42;
                      found = centre_on_current_sector();
                      current_sector = 77;
                      missing = centre_on_current_sector();
                  }).exhausted);
    EXPECT_EQ(found, -1);
    EXPECT_EQ(missing, 0);
    EXPECT_EQ(map_view.row, 3);
    EXPECT_EQ(map_view.col, 5);
    expect_cells(h, 0, {{5, 68, '4', yellow}, {5, 69, '2', yellow}, {5, 64, '%', 12}});
}

// The unset view is -1,-1, and the full map puts the view's position at screen row 12, column 36.
// Map row 0 thus falls on row 13 and map column 0 on 37, while the highlighted cell, map columns
// -3 to -1, is blank. The frame has corners and sides but no horizontal lines: between the
// corners, rows 0 and 24 belong to the map.
TEST_F(FullMap, UnsetViewShowsTheMapsCornerBelowAndRightOfTheMiddle) {
    map_test::set_map(view_map);
    pc::Headless h;
    // The input is scripted before the run and comes due in virtual time, so the key arrives when
    // the map is already waiting.
    h.wait_ms(100).key(pc::keystroke::of('q'));
    int16_t key_left = 0;
    pc::RunResult result = h.run([&] {
        // A mark on page 0 shows that the map is drawn on page 1 alone: leaving it has to show
        // page 0 again with its contents intact.
        put_char_at(0, 3, 3, 'P');
        show_full_map();
        key_left = key_available();
    });
    ASSERT_FALSE(result.exhausted) << "the key did not end the wait";
    EXPECT_EQ(h.shown_page(), 0);
    EXPECT_EQ(key_left, 0) << "the key that left the map was not consumed";
    EXPECT_EQ(h.cell(0, 3, 3).ch, 'P');
    // Map row 0 at screen row 13, map column 0 at screen column 37.
    expect_cells(h, 1,
                 {
                     {13, 37, 'a', brown},
                     {14, 39, '5', brown},
                     {14, 40, '!', 13},
                     {16, 37, '%', 12},
                     {16, 38, '@', 10},
                     {13, 36, ' ', brown},
                     {12, 34, ' ', yellow},
                     {12, 37, ' ', brown},
                     {0, 0, char(201), 113},
                     {0, 70, char(187), 113},
                     {24, 0, char(200), 113},
                     {24, 70, char(188), 113},
                     {1, 0, char(186), 113},
                     {23, 70, char(186), 113},
                     {0, 1, ' ', brown},
                     {24, 69, ' ', brown},
                 });
    // Columns 71 to 79 of page 1 are never written.
    expect_blank_rect(h, 1, 0, 24, 71, 79, 7);
}

// The view that the window left behind, 1,2, goes to screen row 12, column 36, which makes the
// offsets r + 11 and m + 34. The 5 at map column 2 is the end of the yellow cell at 34 to 36.
TEST_F(FullMap, CentredViewPutsTheCentreCellInTheMiddle) {
    map_test::set_map(view_map);
    pc::Headless h;
    h.wait_ms(100).key(pc::keystroke::esc);
    ASSERT_FALSE(h.run([] {
                      open_map_window();
                      draw_map_window(1, 2);
                      close_map_window();
                      show_full_map();
                  }).exhausted);
    expect_cells(h, 1,
                 {{12, 34, ' ', yellow},
                  {12, 36, '5', yellow},
                  {12, 37, '!', 13},
                  {11, 34, 'a', brown},
                  {13, 35, 'y', brown},
                  {13, 36, ' ', brown}});
}

// The click that opened the map (Shift or Alt with the right button) is still held when the wait
// begins: only a press that begins after the map is shown ends it, or a key.
TEST_F(FullMap, OnlyARightPressBegunAfterTheMapIsShownEndsTheWait) {
    namespace button = pc::mouse_button;
    struct Case {
        const char* what;
        // Queues the input before the run. An event with no wait before it is due at once, so the
        // button is already down when the map opens.
        std::function<void(pc::Headless&)> script;
        bool ends;
    } cases[] = {
        {"held, then released",
         [](pc::Headless& h) { h.mouse(5, 5, button::right).wait_ms(100).mouse(5, 5, 0); }, false},
        {"held, released, pressed again",
         [](pc::Headless& h) {
             h.mouse(5, 5, button::right).wait_ms(100).mouse(5, 5, 0);
             h.wait_ms(100).mouse(5, 5, button::right);
         },
         true},
        {"a press begun after the map is shown",
         [](pc::Headless& h) { h.wait_ms(100).mouse(5, 5, button::right); }, true},
        {"a key while the button is held",
         [](pc::Headless& h) {
             h.mouse(5, 5, button::right).wait_ms(100).key(pc::keystroke::of('q'));
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Needed in each pass, because the fixture resets the program just once for the whole
        // test.
        reset_program_state();
        map_test::set_map(view_map);
        pc::Headless h;
        c.script(h);
        // Stays false when the script runs out, because the run then stops inside show_full_map
        // and the line after the call is not reached.
        bool returned = false;
        pc::RunResult result = h.run([&] {
            show_full_map();
            returned = true;
        });
        EXPECT_EQ(returned, c.ends);
        EXPECT_EQ(result.exhausted, !c.ends);
        EXPECT_EQ(h.shown_page(), c.ends ? 0 : 1);
        EXPECT_EQ(h.cell(1, 13, 37).ch, 'a');
        if (c.ends) {
            // In the cases that end, the deciding event comes after 100 ms or more: in the second
            // one the release is at 100 and the new press at 200. A wait that took the held button
            // for a new press would be over before that.
            EXPECT_GE(h.virtual_ms(), 100.0) << "the wait ended before the new press";
        }
    }
}

} // namespace
