// Game mode as sessions: the screen on entry, the reaction chain on the lines the game sends,
// the way out, and the text that keeps arriving while the program waits for the player.
#include <gtest/gtest.h>

#include <string>

#include "game_fixture.h"
#include "tests/support/program_at_start.h"
#include "tests/support/screen_rows.h"

namespace {

using namespace game_test;

// Plays the session's script with the game-mode loop as the whole program body. Unless a line from
// the game ends the loop or the program, the script runs dry and the result comes back with
// exhausted set, which is how the tests tell the two endings apart.
pc::RunResult run_game_mode(pc::Headless& h) {
    return run_online(h, [] { game_mode_loop(); });
}

using GameMode = test_support::ProgramAtStart;

// The game's text is sent without a line end, so it stays on the bottom row of the window, where
// its place and colour can be checked against the banner above it.
TEST_F(GameMode, EntryDrawsTheFrameTheStatusLineAndTheBanner) {
    Session h;
    h.receive("Hello from the game");
    pc::RunResult result = run_game_mode(h);
    EXPECT_TRUE(result.exhausted);

    // The frame with the status line over its top, the frame going on after it.
    const std::string status = " (F1: Not saving) (F2: Edit) (F3,F4: Map) (ESC: EXIT) ";
    // The corner, one line character and the 54 characters of the status take columns 0 to 55.
    // Another 22 line characters and the right corner bring the row to column 78, the right edge
    // of the frame.
    const std::string top = "\xC9\xCD" + status + std::string(76 - status.size(), '\xCD') + "\xBB";
    test_support::expect_rows(h, 0, 0, {top});
    test_support::expect_rows(h, 0, 12, {test_support::framed_row("")});
    test_support::expect_rows(h, 0, 23, {"\xC8" + std::string(77, '\xCD') + "\xBC"});
    EXPECT_EQ(h.cell(0, 0, 0).attr, 5);
    // Column 3 holds the first bracket of the status line, which has a colour of its own instead
    // of the frame's 5.
    EXPECT_EQ(h.cell(0, 0, 3).attr, 48);

    // Blank rows are dropped here, so the indexes count rows with text: four of the banner, then
    // the game's.
    std::vector<std::string> lines = window_lines(h);
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "Navigor - Revision: C.2");
    EXPECT_EQ(lines[3], "Please use 'Esc' when Exiting program.");
    EXPECT_EQ(h.cell(0, 21, 2).attr, 10) << "the banner is light green";
    EXPECT_EQ(lines[4], "Hello from the game");
    test_support::expect_rows(h, 0, 22, {test_support::framed_row("Hello from the game")});
    EXPECT_EQ(h.cell(0, 22, 2).attr, 2) << "the game's text is green";
}

// Both ways of reading the display end with sector 7 known, so the sector alone cannot show which
// one ran. The bytes sent can: the reaction chain answers a first sector line with its opening
// command, and auto-mapping sends nothing.
TEST_F(GameMode, CommandPromptWithMoveOrDisplayStartsAutoMapping) {
    struct Case {
        const char* command_line;
        bool auto_maps;
    } cases[] = {
        {"ZN2 Command? m\r\n", true}, {"ZN2 Command? M\r\n", true},  {"ZN2 Command? d\r\n", true},
        {"ZN2 Commend? D\r\n", true}, {"ZN2 Command? L\r\n", false}, {"ZN2 Command? \r\n", false},
    };
    // The reset matters because the chain reacts to a sector line while no sector is known. With 7
    // left over from the case before, the last two cases would send nothing.
    for (const Case& c : cases) {
        reset_program_state();
        Session h;
        h.receive(c.command_line).receive("\r\nSector  : 7 in The Void\r\n");
        run_game_mode(h);
        EXPECT_EQ(current_sector, 7) << c.command_line;
        // Auto-mapping reads the display itself; otherwise the chain sees its sector line.
        EXPECT_EQ(h.sent(), c.auto_maps ? "" : "C P 1 X\r") << c.command_line;
    }
}

// The loop acts on the CR, so the LF and the text after it do not reach the output. The line
// itself is printed again at the top of the cleared screen.
TEST_F(GameMode, ReturningToEndsGameMode) {
    Session h;
    h.receive("Returning to the main menu\r\nMain menu");
    pc::RunResult result = run_game_mode(h);
    EXPECT_FALSE(result.exhausted) << "the loop returned by itself";
    EXPECT_EQ(terminal_mode, -1);
    EXPECT_EQ(h.out(), "Returning to the main menu\r");
    std::string screen = h.screen_text(0);
    EXPECT_EQ(screen.find("Navigor"), std::string::npos) << "the screen was cleared";
    EXPECT_EQ(screen.find('\xC9'), std::string::npos) << "no frame";
    test_support::expect_rows(h, 0, 0, {"Returning to the main menu", ""});
}

// Sector 0 stands for no known sector. There the line is ignored and the loop runs until the
// script is used up; with sector 5 the program exits with status 1.
TEST_F(GameMode, NoCarrierEndsTheProgramOnlyOnceASectorIsKnown) {
    for (int16_t sector : {0, 5}) {
        reset_program_state();
        current_sector = sector;
        Session h;
        h.receive("NO CARRIER\r\n");
        pc::RunResult result = run_game_mode(h);
        if (sector == 0) {
            EXPECT_TRUE(result.exhausted) << "ignored while no sector is known";
            EXPECT_FALSE(result.exited);
        } else {
            EXPECT_TRUE(result.exited);
            EXPECT_EQ(result.status, 1);
            EXPECT_NE(h.out().find("*** PROGRAM TERMINATED ***"), std::string::npos);
        }
    }
}

TEST_F(GameMode, FirstSectorLineOpensTheMapAndSendsTheOpeningCommandOnce) {
    // Sector 7 stands in row 2, column 5 of this map, the position expected in map_view below.
    set_map({"  1---  2", "", "     7   9"});
    Session h;
    h.receive("Sector  : 7 in The Void\r\nSector  : 9 in Space\r\n");
    run_game_mode(h);
    EXPECT_EQ(h.sent(), std::string("C P 1 X\r"));
    EXPECT_EQ(current_sector, 7) << "only the first sector line reacts";
    EXPECT_NE(map_window_open, 0);
    EXPECT_EQ(map_view.row, 2);
    EXPECT_EQ(map_view.col, 5);
    EXPECT_EQ(h.row_text(0, 0).substr(64, 8), "<zn.map>");
    EXPECT_EQ(h.row_text(0, 5).substr(67, 3), "  7");
    EXPECT_EQ(h.cell(0, 5, 69).attr, 14);
}

// The first line sends the opening command but gives no sector, so the next line counts as a first
// one again. It sets 12, and the line with 13 is then ignored.
TEST_F(GameMode, SectorLineWithoutANumberReactsAgainNextTime) {
    Session h;
    h.receive("Sector unknown\r\nSector  : 12\r\nSector  : 13\r\n");
    run_game_mode(h);
    EXPECT_EQ(h.sent(), "C P 1 X\rC P 1 X\r");
    EXPECT_EQ(current_sector, 12);
}

TEST_F(GameMode, CaptureGoesOnAcrossAChangeOfMode) {
    Session h;
    h.key(ks::f(1))
        .wait_ms(500)
        .receive("first visit\r\nReturning to the menu\r\n")
        .wait_ms(2000)
        .receive("second visit\r\n")
        .wait_ms(2000)
        .key(ks::f(1))
        .wait_ms(500)
        .receive("not captured\r\nReturning to the menu\r");
    // The first visit leaves terminal_mode at -1, so it is put back to 0 before game mode is
    // entered again. The capture file stays open between the visits and is closed after the
    // second.
    run_online(h, [&] {
        game_mode_loop();
        terminal_mode = 0;
        game_mode_loop();
        close_save_file();
    });
    std::string log = h.read_file("zn.sav");
    // Position 0 means that nothing precedes the first visit's text: capture began after the first
    // banner was drawn, so the only banner in the file belongs to the second entry.
    EXPECT_EQ(log.find("first visit\r\nReturning to the menu\r"), 0u)
        << "the F1 pressed before the text arrived is acted on before it: " << log;
    EXPECT_NE(log.find("Navigor - Revision: C.2\n"), std::string::npos)
        << "the second entry's banner goes to the open capture";
    EXPECT_NE(log.find("second visit\r\n"), std::string::npos);
    EXPECT_EQ(log.find("not captured"), std::string::npos);
    EXPECT_EQ(capturing, 0);
}

TEST_F(GameMode, StatusLineSaysNotSavingOnEntryWhileCapturing) {
    Session h;
    h.key(ks::f(1)).wait_ms(500).receive("Returning to the menu\r").wait_ms(2000).receive("x");
    // Read between the visits, because the second loop runs until the script is used up and does
    // not come back to the body.
    int16_t capturing_in_second_visit = 0;
    run_online(h, [&] {
        game_mode_loop();
        terminal_mode = 0;
        capturing_in_second_visit = capturing;
        game_mode_loop();
    });
    EXPECT_EQ(capturing_in_second_visit, 1);
    EXPECT_EQ(h.row_text(0, 0).substr(3, 16), "(F1: Not saving)");
}

TEST_F(GameMode, TextArrivingWhileTheProgramWaitsForAKeyIsAllShownInOrder) {
    std::string text;
    // With its last line the text comes to 8912 bytes, all arriving while the program sits in a
    // wait for a key.
    for (int i = 0; i < 300; ++i) text += "line " + std::to_string(i) + " of the long listing\r\n";
    text += "Returning to the menu\r";
    for (uint16_t waiting_key : {ks::ctrl('w'), ks::f(10)}) {
        reset_program_state();
        Session h;
        h.key(ks::f(1))
            .wait_ms(500)
            .key(waiting_key)
            .wait_ms(500)
            .receive(text)
            .wait_ms(30000)
            .key(ks::of('z'));
        run_online(h, [] {
            game_mode_loop();
            close_save_file();
        });
        // Comparing the whole file finds lost, doubled and reordered bytes alike. The text ends
        // with the line that leaves game mode, so the loop returns after the last byte is handled
        // and the file can be closed.
        EXPECT_EQ(h.read_file("zn.sav"), text) << "waiting on key " << waiting_key;
        EXPECT_EQ(h.sent(), "") << "the key that ends the wait is taken by it";
    }
}

} // namespace
