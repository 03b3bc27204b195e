// The command keys of game mode, as a table where the keys are alike: what each one changes, what
// it draws and what it sends to the game.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "common/command_keys.h"
#include "console/keyboard.h"
#include "console/screen.h"
#include "control_fixture.h"
#include "serial/serial_port.h"
#include "serial/ticks.h"
#include "tests/support/program_at_start.h"

namespace {

using namespace control_test;

// A map with sector 1 at row 10, column 20 (the column of its last digit).
void load_small_map() {
    memset(map_lines, 0, sizeof map_lines);
    for (int row = 0; row < 30; ++row) {
        std::string text(40, '.');
        if (row == 10) text.replace(18, 3, "  1");
        text += "\n";
        memcpy(map_lines[row], text.data(), text.size());
    }
}

// Game mode as its loop leaves it before the keys: the window drawn, the line open, sector 1
// known, the map window closed.
void game_mode_state() {
    hook_break();
    hook_tick();
    serial_open();
    set_video_mode(3);
    text_attr = 5;
    draw_frame(0, 0, 23, 78);
    text_attr = 2;
    load_small_map();
    current_sector = 1;
}

pc::RunResult run_keys(pc::Headless& h, const std::function<void()>& keys) {
    reset_program_state();
    return h.run([&] {
        game_mode_state();
        keys();
    });
}

using CommandKeys = test_support::ProgramAtStart;

TEST_F(CommandKeys, F8TogglesAutomapToZeroThenOne) {
    pc::Headless h;
    std::vector<int16_t> seen;
    run_keys(h, [&] {
        settings.automap = -1; // as the command line's AUTOMAP sets it
        command_key(key::f8);
        seen.push_back(settings.automap);
        command_key(key::f8);
        seen.push_back(settings.automap);
    });
    EXPECT_EQ(seen, (std::vector<int16_t>{0, 1}));
    EXPECT_EQ(h.sent(), "");
}

TEST_F(CommandKeys, MapMovesDoNothingWhileTheWindowIsClosed) {
    for (uint16_t k : std::initializer_list<uint16_t>{key::up, key::down, key::left, key::right,
                                                      key::home, key::pgup, key::end, key::pgdn}) {
        SCOPED_TRACE(k);
        pc::Headless h;
        std::string before;
        run_keys(h, [&] {
            before = h.screen_text(0);
            command_key(k);
        });
        EXPECT_EQ(h.screen_text(0), before);
        EXPECT_EQ(map_view.row, -1);
        EXPECT_EQ(map_view.col, -1);
        EXPECT_EQ(h.sent(), "");
    }
}

TEST_F(CommandKeys, MapMovesStepTheOpenWindowAlongTheHexGrid) {
    struct Case {
        uint16_t key;
        int16_t row;
        int16_t col;
    } cases[] = {
        {key::up, 8, 20},   {key::down, 12, 20}, {key::left, 10, 14}, {key::right, 10, 26},
        {key::home, 8, 17}, {key::pgup, 8, 23},  {key::end, 12, 17},  {key::pgdn, 12, 23},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        pc::Headless h;
        run_keys(h, [&] {
            command_key(key::f3);
            ASSERT_EQ(map_view.row, 10);
            ASSERT_EQ(map_view.col, 20);
            command_key(c.key);
        });
        EXPECT_EQ(map_view.row, c.row);
        EXPECT_EQ(map_view.col, c.col);
        EXPECT_EQ(h.sent(), "");
    }
}

// F3 on an open window draws no new frame: a mark put on the frame stays, while the inside is
// drawn again around the player's sector.
TEST_F(CommandKeys, F3WithTheWindowOpenOnlyRecentres) {
    pc::Headless h;
    run_keys(h, [&] {
        command_key(key::f3);
        EXPECT_EQ(map_window_open, -1);
        command_key(key::right);
        command_key(key::right);
        put_char_at(0, 10, 79, 'Z'); // on the window's frame
        command_key(key::f3);
    });
    EXPECT_EQ(h.cell(0, 10, 79).ch, 'Z');
    EXPECT_EQ(map_view.row, 10);
    EXPECT_EQ(map_view.col, 20);
    EXPECT_EQ(h.row_text(0, 5).substr(67, 3), "  1") << "the centre cell shows the sector";
}

TEST_F(CommandKeys, F4TwiceFromClosedOpensThenClosesAndReturnsToTerminalMode) {
    pc::Headless h;
    int16_t open_after_first = 0;
    int16_t mode_after_first = 0;
    run_keys(h, [&] {
        command_key(key::f4);
        open_after_first = map_window_open;
        mode_after_first = terminal_mode;
        command_key(key::f4);
    });
    EXPECT_EQ(open_after_first, -1);
    EXPECT_EQ(mode_after_first, 0) << "the first press stays in game mode";
    EXPECT_EQ(map_window_open, 0);
    EXPECT_EQ(terminal_mode, -1);
    EXPECT_EQ(h.sent(), "");
}

TEST_F(CommandKeys, CtrlWSwallowsTheNextKeyWhateverItIs) {
    for (uint16_t next : {ks::esc, ks::of('q'), ks::f(4)}) {
        SCOPED_TRACE(next);
        pc::Headless h;
        h.wait_ms(500).key(next).key(ks::of('z'));
        bool returned = false;
        pc::RunResult result = run_keys(h, [&] {
            command_key(key::ctrl_w);
            returned = true;
            command_key(read_key()); // the key after the swallowed one is a command again
        });
        EXPECT_TRUE(returned);
        EXPECT_FALSE(result.exited) << "an Esc swallowed by the pause does not end the program";
        EXPECT_EQ(map_window_open, 0);
        EXPECT_EQ(h.sent(), "z");
    }
}

TEST_F(CommandKeys, OtherKeysAreTypedToTheGame) {
    struct Case {
        uint16_t key;
        std::string sent;
    } cases[] = {
        {key::f7, std::string(1, '\0')},
        {key::f9, std::string(1, '\0')},
        {0x5200, std::string(1, '\0')}, // Insert
        {0x2D00, std::string(1, '\0')}, // Alt-X
        {'m', "m"},
        {13, "\r"},
        {key::ctrl_b, "\x02"}, // reaches command_key only from the loop, and is typed there
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        pc::Headless h;
        std::string before;
        run_keys(h, [&] {
            before = h.screen_text(0);
            command_key(c.key);
        });
        EXPECT_EQ(h.sent(), c.sent);
        EXPECT_EQ(h.screen_text(0), before);
    }
}

// Ctrl-E and F2 both start the map editor: a character typed there lands in the map.
TEST_F(CommandKeys, CtrlEAndF2StartTheMapEditor) {
    for (uint16_t k : {key::ctrl_e, key::f2}) {
        SCOPED_TRACE(k);
        pc::Headless h;
        h.wait_ms(100).type("7").key(ks::esc);
        pc::RunResult result = run_keys(h, [&] {
            command_key(key::f3);
            command_key(k);
        });
        EXPECT_FALSE(result.exited);
        EXPECT_EQ(map_lines[10][20], '7');
        EXPECT_EQ(h.sent(), "") << "nothing typed in the editor reaches the game";
    }
}

TEST_F(CommandKeys, F1F5F6AndF10RunTheirFeatures) {
    {
        pc::Headless h;
        run_keys(h, [] { command_key(key::f1); });
        EXPECT_EQ(capturing, 1);
        EXPECT_GE(save_file, 0);
    }
    {
        pc::Headless h;
        h.wait_ms(100).type("\r");
        run_keys(h, [] { command_key(key::f5); });
        EXPECT_NE(h.screen_text(0).find("File to send: "), std::string::npos);
        EXPECT_NE(h.screen_text(0).find("Could not Find"), std::string::npos);
    }
    {
        pc::Headless h;
        h.wait_ms(100).type("1\r");
        run_keys(h, [] { command_key(key::f6); });
        EXPECT_NE(h.screen_text(0).find("Sector number "), std::string::npos);
    }
    {
        pc::Headless h;
        int shown = -1;
        h.wait_ms(100).key(ks::of('x'));
        run_keys(h, [&] {
            command_key(key::f3);
            // The full-screen map shows page 1 until a key; the key is its own, not the game's.
            command_key(key::f10);
            shown = h.shown_page();
        });
        EXPECT_EQ(shown, 0);
        EXPECT_NE(h.screen_text(1).find("  1"), std::string::npos);
        EXPECT_EQ(h.sent(), "");
    }
}

TEST_F(CommandKeys, EscEndsTheProgramThroughShutdown) {
    pc::Headless h;
    pc::RunResult result = run_keys(h, [] { command_key(key::esc); });
    ASSERT_TRUE(result.exited);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(h.read_file("zn.map").substr(0, 42), std::string(40, '.') + "\r\n");
}

} // namespace
