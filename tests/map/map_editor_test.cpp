// The map editor as sessions of keystrokes and mouse moves from a known map and view: where the
// typed characters land, which moves are refused, which ring, and how the window scrolls.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/keyboard.h"
#include "console/screen.h"
#include "map/map_editor.h"
#include "map/map_view.h"
#include "map_fixture.h"
#include "platform/headless/headless.h"
#include "tests/support/program_at_start.h"

using map_test::row_of;
using map_test::Rows;
namespace ks = pc::keystroke;

namespace {

// 16 rows of 40 characters, but row 6 has only 20.
Rows editor_map() {
    Rows rows(16, row_of(40));
    rows[6].erase(20, 20);
    return rows;
}

struct Edit {
    int row;
    int col;
    char ch;
};

struct EditorCase {
    const char* name;
    MapPosition view;
    std::vector<uint16_t> keys; // the editor is left by an Esc after them
    int bells;
    std::vector<Edit> edits;
    MapPosition view_after; // (-1, -1): as it started
};

std::vector<uint16_t> repeat(uint16_t key, int times, std::vector<uint16_t> then = {}) {
    std::vector<uint16_t> keys(size_t(times), key);
    keys.insert(keys.end(), then.begin(), then.end());
    return keys;
}

const uint16_t Z = ks::of('Z');

const EditorCase editor_cases[] = {
    {"Up in the first row: nothing, no bell", {0, 10}, {ks::up, Z}, 0, {{0, 10, 'Z'}}, {}},
    {"Down in the last row rings", {15, 10}, {ks::down, Z}, 1, {{15, 10, 'Z'}}, {}},
    {"Up from column 30 into a row of 20: nothing", {7, 30}, {ks::up, Z}, 0, {{7, 30, 'Z'}}, {}},
    {"Down from column 30 into a row of 20 rings", {5, 30}, {ks::down, Z}, 1, {{5, 30, 'Z'}}, {}},
    {"Up and Down keep the column",
     {5, 19},
     {ks::down, ks::down, ks::up, Z},
     0,
     {{6, 19, 'Z'}},
     {}},
    {"Right on the last character before the LF rings",
     {0, 39},
     {ks::right, Z},
     1,
     {{0, 39, 'Z'}},
     {}},
    {"Left in column 0 rings", {0, 0}, {ks::left, Z}, 1, {{0, 0, 'Z'}}, {}},
    {"Down at screen row 9 scrolls",
     {8, 10},
     repeat(ks::down, 5, {Z}),
     0,
     {{13, 10, 'Z'}},
     {9, 10}},
    {"Up at screen row 1 scrolls", {12, 10}, repeat(ks::up, 5, {Z}), 0, {{7, 10, 'Z'}}, {11, 10}},
    {"Right at screen column 78 scrolls",
     {3, 10},
     repeat(ks::right, 10, {Z}),
     0,
     {{3, 20, 'Z'}},
     {3, 11}},
    {"Left at screen column 58 scrolls",
     {3, 30},
     repeat(ks::left, 12, {Z}),
     0,
     {{3, 18, 'Z'}},
     {3, 29}},
    {"typing replaces and steps right",
     {1, 5},
     {ks::of('A'), ks::of('B')},
     0,
     {{1, 5, 'A'}, {1, 6, 'B'}},
     {}},
    {"typing before the LF replaces it and stays",
     {0, 38},
     {ks::of('4'), ks::of('5'), ks::of('6')},
     0,
     {{0, 38, '4'}, {0, 39, '6'}},
     {}},
    {"typing at screen column 78 never scrolls",
     {3, 10},
     repeat(ks::right, 9, {ks::of('A'), Z}),
     0,
     {{3, 19, 'Z'}},
     {}},
    {"Ctrl-E is stored as the character 5",
     {1, 5},
     {ks::ctrl('e'), Z},
     0,
     {{1, 5, '\x05'}, {1, 6, 'Z'}},
     {}},
    {"Tab is stored too", {1, 5}, {ks::tab}, 0, {{1, 5, '\t'}}, {}},
    {"Backspace moves left and erases nothing",
     {1, 5},
     {ks::backspace, ks::backspace, Z},
     0,
     {{1, 3, 'Z'}},
     {}},
    {"Backspace in column 0 rings", {1, 0}, {ks::backspace}, 1, {}, {}},
    {"other extended keys ring",
     {1, 5},
     {ks::home, ks::end, ks::pgup, ks::pgdn, ks::del, ks::insert, ks::f(1), ks::f(3), ks::f(10),
      ks::alt('x')},
     10,
     {},
     {}},
};

using MapEditor = test_support::ProgramAtStart;

TEST_F(MapEditor, KeystrokesEditTheMapInPlace) {
    for (const EditorCase& c : editor_cases) {
        SCOPED_TRACE(c.name);
        reset_program_state();
        const Rows before = editor_map();
        map_test::set_map(before);
        pc::Headless h;
        for (uint16_t k : c.keys) h.key(k);
        h.key(ks::esc).key(ks::of('q'));
        uint16_t key_left = 0;
        pc::RunResult result = h.run([&] {
            open_map_window();
            draw_map_window(c.view.row, c.view.col);
            edit_map();
            key_left = read_key();
        });
        ASSERT_FALSE(result.exhausted)
            << "the editor was not left by Esc, or it took the key after";
        EXPECT_EQ(key_left, 'q');
        Rows after = before;
        for (const Edit& e : c.edits) after[size_t(e.row)][size_t(e.col)] = e.ch;
        EXPECT_EQ(map_test::stored_rows(), after);
        EXPECT_EQ(h.bells(), c.bells);
        MapPosition expected_view = c.view_after.row == -1 ? c.view : c.view_after;
        EXPECT_EQ(map_view.row, expected_view.row);
        EXPECT_EQ(map_view.col, expected_view.col);
        EXPECT_EQ(h.sent(), "") << "typing in the editor reached the line";
    }
}

TEST_F(MapEditor, TypedCharactersShowInLightCyanAndTheWindowIsNotRedrawnOnLeaving) {
    map_test::set_map(editor_map());
    pc::Headless h;
    h.key(ks::of('Q')).key(ks::right).key(ks::of('R')).key(ks::enter);
    int16_t attr_after = 0;
    ASSERT_FALSE(h.run([&] {
                      text_attr = 7;
                      open_map_window();
                      draw_map_window(3, 10);
                      edit_map();
                      attr_after = text_attr;
                  }).exhausted);
    EXPECT_EQ(attr_after, 7);
    EXPECT_EQ(h.cell(0, 5, 69).ch, 'Q');
    EXPECT_EQ(h.cell(0, 5, 69).attr, 11);
    EXPECT_EQ(h.cell(0, 5, 71).ch, 'R');
    EXPECT_EQ(h.cell(0, 5, 71).attr, 11);
    EXPECT_EQ(h.cell(0, 5, 70).attr, 6);
}

TEST_F(MapEditor, LeavesOnEscEnterF2AndTheRightButton) {
    const struct {
        const char* name;
        bool right_button;
        uint16_t key;
    } cases[] = {
        {"Esc", false, ks::esc},
        {"Enter", false, ks::enter},
        {"F2", false, ks::f(2)},
        {"right button", true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reset_program_state();
        const Rows before = editor_map();
        map_test::set_map(before);
        pc::Headless h;
        // A key typed after leaving stays for whoever reads keys next; the right button is
        // released only later, so the editor must leave on the press.
        if (c.right_button)
            h.mouse(12, 30, pc::mouse_button::right).wait_ms(50).mouse(12, 30, 0);
        else
            h.key(c.key).key(Z);
        uint16_t key_left = 0;
        pc::RunResult result = h.run([&] {
            open_map_window();
            draw_map_window(3, 10);
            edit_map();
            if (!c.right_button) key_left = read_key();
        });
        ASSERT_FALSE(result.exhausted);
        if (!c.right_button) {
            EXPECT_EQ(key_left, 'Z');
        }
        EXPECT_EQ(map_test::stored_rows(), before);
        EXPECT_EQ(h.bells(), 0);
    }
}

TEST_F(MapEditor, DoesNothingWithTheWindowClosedOrNeverCentred) {
    for (bool open : {false, true}) {
        SCOPED_TRACE(open ? "open, never centred" : "closed");
        reset_program_state();
        const Rows before = editor_map();
        map_test::set_map(before);
        pc::Headless h;
        h.key(Z).key(ks::esc);
        uint16_t key_left = 0;
        ASSERT_FALSE(h.run([&] {
                          if (open) {
                              open_map_window();
                          } else {
                              map_view = {3, 10};
                          }
                          edit_map();
                          key_left = read_key();
                      }).exhausted);
        EXPECT_EQ(key_left, 'Z');
        EXPECT_EQ(map_test::stored_rows(), before);
    }
}

// Rows 3 and 5 are long; row 4 ends at column 10, so from (5, 10) Up is allowed only while the
// cursor has not moved right.
Rows steering_map() {
    Rows rows(8, row_of(40));
    rows[4] = row_of(11);
    return rows;
}

TEST_F(MapEditor, HeldLeftButtonSteersRowsFirstThenColumns) {
    map_test::set_map(steering_map());
    pc::Headless h;
    // From screen (5, 69) to the pointer two rows up and two columns right.
    h.mouse(3, 71, 0).wait_ms(10).mouse(3, 71, pc::mouse_button::left).wait_ms(100);
    h.mouse(3, 71, 0).key(Z).key(ks::esc);
    ASSERT_FALSE(h.run([] {
                      open_map_window();
                      draw_map_window(5, 10);
                      edit_map();
                  }).exhausted);
    Rows after = steering_map();
    after[3][12] = 'Z';
    EXPECT_EQ(map_test::stored_rows(), after);
    EXPECT_EQ(h.bells(), 0);
}

// While a move towards the pointer is refused the loop keeps trying, one pass after another; a
// key typed meanwhile is overridden by the steering and lost.
// The left press that opened the editor (with Shift or Alt) is still held when it starts: it does
// not steer, wherever the pointer is; a press begun afterwards does.
TEST_F(MapEditor, OnlyALeftPressBegunInTheEditorSteers) {
    map_test::set_map(steering_map());
    pc::Headless h;
    // Held from the start, far below and left of the map window; then released, Z typed.
    h.mouse(20, 10, pc::mouse_button::left).wait_ms(200).mouse(20, 10, 0);
    h.wait_ms(10).key(Z);
    // Z stepped the cursor to screen column 70; a new press at column 71 steers it there.
    h.wait_ms(10).mouse(5, 71, pc::mouse_button::left).wait_ms(50).mouse(5, 71, 0);
    h.wait_ms(10).key(Z).key(ks::esc);
    ASSERT_FALSE(h.run([] {
                      open_map_window();
                      draw_map_window(5, 10);
                      edit_map();
                  }).exhausted);
    Rows after = steering_map();
    after[5][10] = 'Z';
    after[5][12] = 'Z';
    EXPECT_EQ(map_test::stored_rows(), after);
    EXPECT_EQ(map_view.row, 5) << "the view did not race down";
    EXPECT_EQ(h.bells(), 0);
}

TEST_F(MapEditor, HeldLeftButtonWhileUpIsRefusedDoesNotMoveAndKeysAreLost) {
    map_test::set_map(steering_map());
    pc::Headless h;
    // The pointer up and to the right of (5, 12): Up into row 4 is refused at column 12.
    h.mouse(3, 73, 0).wait_ms(10).mouse(3, 73, pc::mouse_button::left);
    h.wait_ms(20).key(ks::of('Q')).wait_ms(20);
    h.mouse(3, 73, 0).wait_ms(1).key(Z).key(ks::esc);
    ASSERT_FALSE(h.run([] {
                      open_map_window();
                      draw_map_window(5, 12);
                      edit_map();
                  }).exhausted);
    Rows after = steering_map();
    after[5][12] = 'Z';
    EXPECT_EQ(map_test::stored_rows(), after);
    EXPECT_EQ(h.bells(), 0);
}

TEST_F(MapEditor, HeldLeftButtonWhileDownIsRefusedRingsOnEveryPass) {
    map_test::set_map(steering_map());
    pc::Headless h;
    // Row 8 is beyond the map: Down from row 7 is refused with the bell.
    h.mouse(9, 69, 0).wait_ms(10).mouse(9, 69, pc::mouse_button::left).wait_ms(20);
    h.mouse(9, 69, 0).wait_ms(1);
    h.key(Z).key(ks::esc);
    ASSERT_FALSE(h.run([] {
                      open_map_window();
                      draw_map_window(7, 10);
                      edit_map();
                  }).exhausted);
    Rows after = steering_map();
    after[7][10] = 'Z';
    EXPECT_EQ(map_test::stored_rows(), after);
    EXPECT_GT(h.bells(), 1);
}

} // namespace
