// The receive loops: echo unless quiet, the prompt test on each arriving byte, the reply line,
// and Ctrl-B, the player's way out.
#include <gtest/gtest.h>

#include "game/pumps.h"
#include "game_fixture.h"
#include "tests/support/program_at_start.h"

namespace {

using namespace game_test;

using WaitForPrompt = test_support::ProgramAtStart;
using ReadReplyLine = test_support::ProgramAtStart;
using PumpOnce = test_support::ProgramAtStart;

// Plays scripted bytes, pauses and keys to the receive loops, then checks the return value, the
// shared incoming_line and work_line, the window and the bytes sent. The script is queued before
// the run, so its pauses decide how much has arrived when a key comes. wait_for_prompt and
// read_reply_line return -1 when their text came and 0 when Ctrl-B ended them; pump_once returns 0
// for an ordinary pass and -1 for Ctrl-B.
TEST_F(WaitForPrompt, HoldsAsThePromptsLastCharacterArrives) {
    Session h;
    h.receive("Sector 5 Port \r\nPort   : Alpha, class 3\r\n");
    int16_t found = 0;
    std::string line;
    std::string rest_of_line;
    run_online(h, [&] {
        open_game_window();
        // The first line also ends in "Port " but starts with "Sector 5", so it does not match;
        // the wait ends five bytes into the second line.
        found = wait_for_prompt("Port ");
        // Copied now, because read_reply_line goes on adding to the same incoming_line.
        line = incoming_line;
        read_reply_line();
        rest_of_line = work_line;
    });
    EXPECT_EQ(found, -1);
    EXPECT_EQ(line, "Port ") << "the whole line is the prompt: nothing before it on the line";
    EXPECT_EQ(rest_of_line, "Port   : Alpha, class 3") << "the rest of the line was not taken";
    EXPECT_EQ(window_lines(h),
              (std::vector<std::string>{"Sector 5 Port", "Port   : Alpha, class 3"}));
}

TEST_F(WaitForPrompt, ToleratesOneGarbledCharacter) {
    Session h;
    h.receive("Wxrps lead to 5");
    int16_t found = 0;
    run_online(h, [&] {
        open_game_window();
        found = wait_for_prompt("Warps lead to ");
    });
    EXPECT_EQ(found, -1);
}

TEST_F(WaitForPrompt, QuietTakesTheTextWithoutShowingIt) {
    Session h;
    h.receive("lots of text\r\nComputer Operation? ");
    run_online(h, [&] {
        open_game_window();
        // A nonzero quiet turns off the echo, not the matching: the prompt is still found behind a
        // line of other text.
        quiet = -1;
        EXPECT_EQ(wait_for_prompt(computer_prompt), -1);
    });
    EXPECT_TRUE(window_lines(h).empty());
}

TEST_F(WaitForPrompt, CtrlBShowsTheLineAndGivesUp) {
    struct Case {
        int16_t quiet;
        std::vector<std::string> shown;
    } cases[] = {
        {0, {"Half a liHalf a li"}}, // echoed, then shown once more by the break
        {-1, {"Half a li"}},
    };
    for (const Case& c : cases) {
        // The cases share one test and the loops work on globals, so each case needs a fresh
        // start.
        reset_program_state();
        Session h;
        // The pause lets all nine characters arrive before the key; an earlier Ctrl-B could show a
        // shorter line.
        h.receive("Half a li").wait_ms(2000).key(ks::ctrl('b'));
        // Starts at 1, which the loop does not return here, so the 0 below must come from the
        // call.
        int16_t found = 1;
        run_online(h, [&] {
            open_game_window();
            quiet = c.quiet;
            found = wait_for_prompt("Port ");
        });
        EXPECT_EQ(found, 0);
        EXPECT_EQ(window_lines(h), c.shown) << "quiet " << c.quiet;
        EXPECT_EQ(h.sent(), "") << "Ctrl-B is the program's, not the game's";
    }
}

TEST_F(WaitForPrompt, OtherKeysAreCommandKeys) {
    Session h;
    h.type("ab").key(ks::f(7)).wait_ms(2000).receive("Port ");
    run_online(h, [&] {
        open_game_window();
        EXPECT_EQ(wait_for_prompt("Port "), -1);
    });
    // The length is given because a plain literal would end at the zero byte and compare only
    // "ab".
    EXPECT_EQ(h.sent(), std::string("ab\0", 3)) << "typed to the game, F7 as a zero byte";
}

TEST_F(ReadReplyLine, TakesTheLineWithoutItsCr) {
    Session h;
    h.receive("Sector  : 512 in Void\r\n");
    int16_t ended = 0;
    run_online(h, [&] {
        open_game_window();
        // Nonzero beforehand, so the 0 checked below shows that the read itself rewinds the
        // cursor.
        scan_cursor = 9;
        ended = read_reply_line();
    });
    EXPECT_EQ(ended, -1);
    EXPECT_STREQ(work_line, "Sector  : 512 in Void");
    EXPECT_STREQ(incoming_line, "Sector  : 512 in Void");
    EXPECT_EQ(scan_cursor, 0);
    EXPECT_EQ(h.cursor_col(0), 2) << "the CR is echoed";
}

TEST_F(ReadReplyLine, KeysGoToTheGameAsTheyAre) {
    Session h;
    h.type("a").key(ks::up).key(ks::esc).key(ks::f(1)).wait_ms(2000).receive("done\r");
    run_online(h, [&] {
        open_game_window();
        EXPECT_EQ(read_reply_line(), -1);
    });
    EXPECT_EQ(h.sent(), std::string("a\0\x1B\0", 4)) << "no command keys here: F1 is a zero byte";
    EXPECT_EQ(capturing, 0);
}

TEST_F(ReadReplyLine, CtrlBLeavesTheWorkLineAsItWas) {
    Session h;
    h.receive("partial").wait_ms(2000).key(ks::ctrl('b'));
    int16_t ended = 1;
    run_online(h, [&] {
        open_game_window();
        // Marker values: a read that is broken off must leave both as they are, while
        // incoming_line keeps what arrived.
        strcpy(work_line, "old line");
        scan_cursor = 4;
        ended = read_reply_line();
    });
    EXPECT_EQ(ended, 0);
    EXPECT_STREQ(work_line, "old line");
    EXPECT_EQ(scan_cursor, 4);
    EXPECT_STREQ(incoming_line, "partial");
    EXPECT_EQ(window_lines(h), std::vector<std::string>{"partial"}) << "shown once, by the echo";
}

TEST_F(PumpOnce, OneByteAndOneKeyAPass) {
    Session h;
    h.receive("ab").type("x");
    std::vector<std::string> lines;
    std::vector<int16_t> results;
    run_online(h, [&] {
        open_game_window();
        for (int pass = 0; pass < 2; ++pass) {
            // pump_once does not wait for input, so without this loop a pass could find no byte
            // and record the line unchanged.
            while (!serial_available()) {
            }
            results.push_back(pump_once());
            lines.emplace_back(incoming_line);
        }
    });
    EXPECT_EQ(lines, (std::vector<std::string>{"a", "ab"}));
    EXPECT_EQ(results, (std::vector<int16_t>{0, 0}));
    EXPECT_EQ(h.sent(), "x");
}

TEST_F(PumpOnce, CtrlBIsReported) {
    Session h;
    h.key(ks::ctrl('b'));
    int16_t result = 0;
    run_online(h, [&] {
        open_game_window();
        // No bytes arrive in this test, so the line that Ctrl-B shows has to be put there by hand.
        set_incoming_line("ZN2 Command? ");
        // The single pass must find the key already waiting, or it could return 0.
        while (!key_available()) {
        }
        result = pump_once();
    });
    EXPECT_EQ(result, -1);
    EXPECT_EQ(window_lines(h), std::vector<std::string>{"ZN2 Command?"});
}

} // namespace
