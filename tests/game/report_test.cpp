// Port reports and sector scans through the game's computer, against a scripted game: what is
// sent, and the digest the window is given (quiet, so nothing of the game's text is echoed).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game_fixture.h"
#include "tests/support/program_at_start.h"

namespace {

using namespace game_test;

// Checks the computer dialogues by scripting the game's replies to each string sent, and the
// report parser by feeding it lines directly. Report lines pass through work_line into the global
// port_trade, and captured returns what the window was given. The dialogues send a command letter,
// wait for the question, send the sector number and read until this prompt stands at the start of
// a line, so the scripts must supply those texts in that order. quiet is set inside the run where
// only the digest should show.
const std::string computer_prompt_text = "\r\nComputer Operation? ";

// Stands in for the receive loop: the parser reads work_line from scan_cursor, so both are set
// afresh for each line. port_trade is left alone between lines, which lets one report build up
// over several calls. Each line must fit work_line with its NUL.
void parse_lines(const std::vector<std::string>& lines, int32_t sector) {
    for (const std::string& line : lines) {
        strcpy(work_line, line.c_str());
        scan_cursor = 0;
        parse_port_report_line(sector);
    }
}

// The six quantities in the digest's column order, selling before buying, with a memberwise == so
// that a whole set is compared at once.
struct Figures {
    int16_t sell_ore, sell_organics, sell_equipment, buy_ore, buy_organics, buy_equipment;
    bool operator==(const Figures&) const = default;
};

Figures figures() {
    const PortTrade& t = port_trade;
    return {t.sell_ore, t.sell_organics, t.sell_equipment,
            t.buy_ore,  t.buy_organics,  t.buy_equipment};
}

using PortReportLine = test_support::ProgramAtStart;
using PortReport = test_support::ProgramAtStart;
using ScanSector = test_support::ProgramAtStart;
using EnterComputer = test_support::ProgramAtStart;
using LeaveComputer = test_support::ProgramAtStart;

TEST_F(PortReportLine, ReadsTheReportIntoTheSummary) {
    struct Case {
        const char* what;
        // What port_trade holds before the first line, to show which figures a report clears and
        // which it leaves.
        Figures before;
        // The Commerce line zeroes all six figures and the Equipment line prints the digest, so a
        // list without an Equipment line shows nothing, the special port aside.
        std::vector<std::string> lines;
        std::string shown;
        // From {1, 2, 3, 4, 5, 6}, "Ore....... Buying 300" changes only the fourth figure and
        // "Equipment. Selling 9" only the third, giving {1, 2, 9, 300, 5, 6}. "Organics.. Buying"
        // without a number takes over the 500 of the Ore line before it.
        Figures after;
    } cases[] = {
        {"a whole report",
         {1, 2, 3, 4, 5, 6},
         {"Commerce report for Alpha: 12:30:01 PM", "Ore....... Selling 500 100%",
          "Organics.. Buying 120 100%", "Equipment. Buying 75 100%"},
         "  42:       500     0     0         0   120    75\n",
         {500, 0, 0, 0, 120, 75}},
        {"no Commerce line keeps the earlier figures",
         {1, 2, 3, 4, 5, 6},
         {"Ore....... Buying 300", "Equipment. Selling 9"},
         "  42:         1     2     9       300     5     6\n",
         {1, 2, 9, 300, 5, 6}},
        {"one character off",
         {},
         {"Ore....... Sellinf 500", "Organics.. Buyinx 120", "Equipment. Sold 75"},
         "  42:       500     0     0         0   120     0\n",
         {500, 0, 0, 0, 120, 0}},
        {"no number keeps the last quantity",
         {},
         {"Ore....... Selling 500", "Organics.. Buying"},
         "",
         {500, 0, 0, 0, 500, 0}},
        {"no status word",
         {},
         {"Equipment."},
         "  42:         0     0     0         0     0     0\n",
         {}},
        {"the name must stand exactly", {}, {"Ore......, Selling 500"}, "", {}},
        {"a special port", {}, {"Cargo holds are full"}, "  42:  *** SPECIAL ***\n", {}},
        {"other lines",
         {7, 7, 7, 7, 7, 7},
         {"", "   ", "Items     Status  Trading % of max"},
         "",
         {7, 7, 7, 7, 7, 7}},
    };
    for (const Case& c : cases) {
        reset_program_state();
        const Figures& b = c.before;
        // Filled after the reset, which could otherwise undo the starting figures. The last member
        // is not part of Figures and starts at 0.
        port_trade = {b.sell_ore, b.sell_organics, b.sell_equipment,
                      b.buy_ore,  b.buy_organics,  b.buy_equipment,
                      0};
        Session h;
        std::string shown = captured(h, [&] { parse_lines(c.lines, 42); });
        EXPECT_EQ(shown, c.shown) << c.what;
        EXPECT_EQ(figures(), c.after) << c.what;
    }
}

TEST_F(PortReportLine, OneCharacterWordShowsTheWholeLine) {
    Session h;
    // Both lines open with a one-letter word, "I" and "x", and each is printed whole behind the
    // sector number.
    std::string shown = captured(h, [] { parse_lines({"I have no port to report", "x y"}, 7); });
    EXPECT_EQ(shown, "Sector:    7 I have no port to report\nSector:    7 x y\n");
}

// A scripted game's computer: the port prompt after 'P', the report after the sector number.
void script_port_report(pc::Headless& h, const std::string& report) {
    h.reply_to("P\r", "P\r\nWhat sector number is the port in? ");
    // The prompt text brings its own CR LF, so it lands at the start of a line even when the
    // report's last line is left open.
    h.reply_to("42\r", "42\r\n\r\n" + report + computer_prompt_text);
}

TEST_F(PortReport, DigestOfAReport) {
    Session h;
    // The Note line holds the prompt's words in its middle. The product lines come after it, so
    // the figures in the digest prove that reading went on.
    script_port_report(h, "Commerce report for Alpha: 12:30:01 PM\r\n\r\n"
                          "Note: Computer Operation? is busy\r\n"
                          "Ore....... Selling 500 100%\r\nOrganics.. Buying 120 100%\r\n"
                          "Equipment. Buying 75 100%\r\n");
    std::string shown = captured(h, [] {
        quiet = -1;
        port_report(42);
    });
    EXPECT_EQ(h.sent(), "P\r42\r");
    EXPECT_EQ(shown, "  42:       500     0     0         0   120    75\n")
        << "the prompt inside a line does not end the report";
    EXPECT_STREQ(incoming_line, "Computer Operation? ");
}

TEST_F(PortReport, CtrlBEndsEitherWait) {
    // While waiting for the port prompt.
    reset_program_state();
    Session h;
    // No reply to "P\r" is scripted, so the wait for the question can end only by the key, and the
    // sector number is never sent.
    h.wait_ms(2000).key(ks::ctrl('b'));
    std::string shown = captured(h, [] {
        quiet = -1;
        port_report(42);
    });
    EXPECT_EQ(h.sent(), "P\r");
    EXPECT_EQ(shown, "");

    // While the report arrives: the line so far is shown twice.
    reset_program_state();
    Session during;
    during.reply_to("P\r", "What sector number is the port in? ");
    during.reply_to("42\r", "\r\nCommerce rep");
    // Time for both replies to arrive, so that the break falls inside the unfinished "Commerce
    // rep" line.
    during.wait_ms(3000).key(ks::ctrl('b'));
    shown = captured(during, [] {
        quiet = -1;
        port_report(42);
    });
    EXPECT_EQ(during.sent(), "P\r42\r");
    EXPECT_EQ(shown, "Commerce repCommerce rep");
}

// The dialogue for sector 472, the number that run_scan asks for; the two must agree or the second
// reply never comes. The caller closes the answer with the computer prompt, or leaves it open to
// test a break.
void script_scan(pc::Headless& h, const std::string& answer) {
    h.reply_to("S\r", "S\r\nScan which sector? ");
    h.reply_to("472\r", "472\r\n\r\n" + answer);
}

std::string run_scan(pc::Headless& h) {
    return captured(h, [] {
        quiet = -1;
        scan_sector(472);
    });
}

TEST_F(ScanSector, DigestShowsTheLinesThatSaySomething) {
    Session h;
    script_scan(h, "Sector  : 472 in The Void\r\nPort   None\r\n   None\r\nPort   None.\r\n\r\n"
                   "Other Ships\r\n*NOTE* New command letters\r\nFighters defending sector\r\n"
                   "[Sensors Deactivated]\r\nBeacon: Computer Operation? here\r\n"
                   "Computer Operation? \r\n" +
                       computer_prompt_text);
    std::string shown = run_scan(h);
    EXPECT_EQ(h.sent(), "S\r472\r");
    // The sector line is closed with "... " instead of a line break, so the next line kept follows
    // on the same row. "Port   None" is dropped but "Port   None." with its full stop is kept, and
    // the Beacon line stays because the prompt's words are not at its start.
    EXPECT_EQ(shown,
              "Sector  : 472 in The Void... Port   None.\nBeacon: Computer Operation? here\n");
}

TEST_F(ScanSector, RefusalEndsAtOnce) {
    Session h;
    // The first line of the answer is not a sector line, so the scan returns with nothing shown.
    script_scan(h, "You don't have a long range scanner!\r\n" + computer_prompt_text);
    EXPECT_EQ(run_scan(h), "");
}

TEST_F(ScanSector, SectorLineWithoutANumberEndsAfterShowingIt) {
    Session h;
    script_scan(h, "Sector  : unknown\r\nPort   : Beta\r\n" + computer_prompt_text);
    // Without a number the sector line gets no "... " after it, and the Port line that follows is
    // not shown.
    EXPECT_EQ(run_scan(h), "Sector  : unknown");
}

TEST_F(ScanSector, CtrlBWhileWaitingForTheScanPromptGivesUp) {
    Session h;
    h.wait_ms(2000).key(ks::ctrl('b'));
    EXPECT_EQ(run_scan(h), "");
    EXPECT_EQ(h.sent(), "S\r");
}

TEST_F(ScanSector, KeysWhileWaitingForTheAnswerGoToTheGame) {
    Session h;
    h.reply_to("S\r", "Scan which sector? ");
    // In this wait Ctrl-B is passed on as byte 2 instead of giving up; the refusal line is what
    // ends it.
    h.wait_ms(2000).key(ks::ctrl('b')).type("a").wait_ms(2000).receive("You can't.\r\n");
    EXPECT_EQ(run_scan(h), "");
    // The literal is split because a hex escape takes every hex digit after it: "\x02a" would be
    // the single byte 0x2A.
    EXPECT_EQ(h.sent(), "S\r472\r\x02"
                        "a");
}

TEST_F(ScanSector, EscWhileWaitingForTheAnswerEndsTheProgram) {
    Session h;
    h.reply_to("S\r", "Scan which sector? ");
    h.wait_ms(2000).key(ks::esc);
    // Called directly rather than through run_scan, since the exit status is in the RunResult and
    // captured returns only text.
    pc::RunResult result = run_online(h, [] {
        open_game_window();
        quiet = -1;
        scan_sector(472);
    });
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.status, 1);
}

TEST_F(ScanSector, CtrlBDuringTheScanShowsTheLineTwice) {
    Session h;
    // The last line has neither a line end nor a prompt after it, so the scan is still reading
    // when Ctrl-B comes.
    script_scan(h, "Sector  : 472 in The Void\r\nWarps to Sec");
    h.wait_ms(3000).key(ks::ctrl('b'));
    EXPECT_EQ(run_scan(h), "Sector  : 472 in The Void... Warps to SecWarps to Sec");
}

TEST_F(EnterComputer, AnswersAndFailures) {
    struct Case {
        const char* what;
        std::string answer;
        int16_t entered;
        // Success shows nothing; a failure shows the game's line with its CR still on it.
        std::string shown;
    } cases[] = {
        {"the prompt", "c\r\n\r\n<Computer activated>\r\n\r\nComputer Operation? ", -1, ""},
        {"one character off", "c\r\n\r\nComputer Operatian? ", -1, ""},
        {"out of order", "c\r\n** I'm Sorry, my computer banks have malfunctioned **\r\n", 0,
         "** I'm Sorry, my computer banks have malfunctioned **\r"},
    };
    for (const Case& c : cases) {
        reset_program_state();
        Session h;
        h.reply_to("c\r", c.answer);
        int16_t entered = 1;
        std::string shown = captured(h, [&] { entered = enter_computer(); });
        EXPECT_EQ(entered, c.entered) << c.what;
        EXPECT_EQ(shown, c.shown) << c.what;
        EXPECT_EQ(h.sent(), "c\r") << c.what;
    }
}

TEST_F(EnterComputer, KeysWhileWaiting) {
    Session h;
    // The keys come in order, so "a" and F1 must be sent on before Ctrl-B ends the wait.
    h.wait_ms(2000).type("a").key(ks::f(1)).wait_ms(2000).key(ks::ctrl('b'));
    int16_t entered = 1;
    std::string shown = captured(h, [&] { entered = enter_computer(); });
    EXPECT_EQ(entered, 0) << "Ctrl-B gives up";
    EXPECT_EQ(h.sent(), std::string("c\ra\0", 4)) << "other keys go to the game";
    EXPECT_EQ(shown, "");

    reset_program_state();
    Session esc;
    esc.wait_ms(2000).key(ks::esc);
    pc::RunResult result = run_online(esc, [] { enter_computer(); });
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(esc.out().find("*** PROGRAM TERMINATED ***"), std::string::npos);
}

TEST_F(LeaveComputer, ShowsTheCommandPromptThatArrivedUnechoed) {
    Session h;
    h.reply_to("x\r", "x\r\n\r\n<Computer deactivated>\r\n\r\nZN2 Command? ");
    std::string shown = captured(h, [] {
        // Cleared first, so that a nonzero value afterwards can only have been set by
        // leave_computer.
        quiet = 0;
        leave_computer();
        EXPECT_NE(quiet, 0) << "quiet stays set";
    });
    EXPECT_EQ(h.sent(), "x\r");
    // Of the whole reply only the last, unfinished line is shown; the deactivation notice stays
    // hidden.
    EXPECT_EQ(shown, "ZN2 Command? ");
}

} // namespace
