// Whole runs of the program up to terminal mode and through it: the banner, the manual-dialling
// hint, the keys and lines terminal mode acts on, and the change to game mode.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/line_factory.h"
#include "control_fixture.h"
#include "tests/support/program_at_start.h"
#include "tests/support/screen_rows.h"

namespace {

using namespace control_test;

using StartUp = test_support::ProgramAtStart;
using TerminalMode = test_support::ProgramAtStart;

TEST_F(StartUp, BannerForCom2At2400EvenThenTheManualDiallingHint) {
    pc::Headless h;
    h.write_file("zn.map", map_as_written);
    CommandLine line({"com2", "2400", "even"});
    ProgramRun run = run_navigor(h, line, com2_vector);
    EXPECT_TRUE(run.result.exhausted) << "terminal mode waits for the line or a key";
    EXPECT_EQ(plain(h.out()), "Hooking to Mouse Driver..."
                              "Navigor - Revision: C.2\n"
                              "Rebuilt for Linux by the Navigor developers\n"
                              "Runs in any terminal; dials by modem or telnet\n"
                              "Connected to COM2 at 2400 baud, even parity.\n"
                              "\n"
                              "Please use 'Esc' when Exiting program.\n"
                              "Ready for modem dial commands!\n"
                              "(Typically 'ATDxxx-xxxx')\n\n>");
    // The video mode was set again after the mouse message: the screen starts with the banner,
    // each of its lines at column 0 (standard output starts a line after every LF, as a DOS
    // program's text-mode stdout does).
    test_support::expect_rows(
        h, 0, 0,
        {"Navigor - Revision: C.2", "Rebuilt for Linux by the Navigor developers",
         "Runs in any terminal; dials by modem or telnet",
         "Connected to COM2 at 2400 baud, even parity.", "",
         "Please use 'Esc' when Exiting program.", "Ready for modem dial commands!",
         "(Typically 'ATDxxx-xxxx')", "", ">"});
    EXPECT_EQ(h.cursor_row(0), 9);
    EXPECT_EQ(h.cursor_col(0), 1) << "the prompt character is the last thing shown";
    EXPECT_EQ(h.sent(2), "") << "nothing goes to the modem without a number";
    EXPECT_EQ(h.wired(2), "MODEM");
    EXPECT_EQ(terminal_mode, -1);
    EXPECT_NE(run.after.serial, run.before.serial) << "the receive interrupt is hooked";
    EXPECT_NE(run.after.tick, run.before.tick);
    EXPECT_NE(run.after.brk, run.before.brk);
}

TEST_F(StartUp, ParitySuffixAndTheSpeedAsTyped) {
    struct Case {
        std::vector<std::string> args;
        std::string line;
    } cases[] = {
        {{}, "Connected to COM1 at 1200 baud.\n"},
        {{"odd", "1250"}, "Connected to COM1 at 1250 baud, odd parity.\n"},
        {{"38400", "none"}, "Connected to COM1 at 38400 baud.\n"},
    };
    for (const Case& c : cases) {
        pc::Headless h;
        h.write_file("zn.map", map_as_written);
        CommandLine line(c.args);
        run_navigor(h, line);
        EXPECT_NE(plain(h.out()).find(c.line + "\nPlease use"), std::string::npos) << c.line;
    }
}

TEST_F(StartUp, ALineThatCannotBeWiredIsFatalWithThePlatformsReason) {
    pc::Headless h;
    h.use_real_lines(app::make_line);
    h.write_file("zn.map", map_as_written);
    CommandLine line({"line:", "/no/such/device"});
    ProgramRun run = run_navigor(h, line);
    EXPECT_TRUE(run.result.exited);
    EXPECT_EQ(run.result.status, 255);
    const std::string err = plain(h.err());
    EXPECT_EQ(err.rfind("\nABORT:- ", 0), 0u) << err;
    EXPECT_NE(err.find("/NO/SUCH/DEVICE"), std::string::npos) << "names the device: " << err;
    EXPECT_EQ(run.after, run.before) << "tick and break are put back before the end";
}

// Each row is one key in terminal mode: what goes out, and which mode follows.
TEST_F(TerminalMode, KeysGoToTheRemoteSideExceptF4AndEsc) {
    struct Case {
        uint16_t keystroke;
        std::string sent;
        bool game_mode;
    } cases[] = {
        {ks::of('a'), "a", false},
        {ks::enter, "\r", false},
        {ks::f(1), std::string(1, '\0'), false},
        {ks::up, std::string(1, '\0'), false},
        {ks::f(4), "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keystroke);
        pc::Headless h;
        h.write_file("zn.map", map_as_written);
        h.key(c.keystroke);
        CommandLine line({});
        run_navigor(h, line);
        EXPECT_EQ(h.sent(), c.sent);
        EXPECT_EQ(terminal_mode, c.game_mode ? 0 : -1);
        // Game mode draws its frame; terminal mode leaves the console as it is.
        EXPECT_EQ(h.cell(0, 0, 0).ch, c.game_mode ? 201 : 'N');
        EXPECT_EQ(capturing, 0) << "F1 toggles capture only in game mode";
    }
}

TEST_F(TerminalMode, ReceivedTextGoesToTheConsoleAndAHeldButtonSendsReturns) {
    pc::Headless h;
    h.write_file("zn.map", map_as_written);
    h.receive("Hello\r\nthere").wait_ms(100).click(5, 5, pc::mouse_button::right);
    CommandLine line({});
    run_navigor(h, line);
    EXPECT_EQ(after_hint(h), "Hello\nthere");
    EXPECT_EQ(std::string(incoming_line), "there");
    const std::string sent = h.sent();
    EXPECT_GE(sent.size(), 1u) << "a return on every pass while the button is held";
    EXPECT_EQ(sent.find_first_not_of('\r'), std::string::npos) << sent;
}

// A held button sends a CR on every pass, and every pass waits for THR empty, so the stream goes
// at the line's speed. Counted: the CRs that went on the wire (by their virtual send times) from
// the first, sent as the press is seen, to 100 ms later, when the button goes up: at most what the
// line carries in 100 ms (349.1 frames of 11 bits at 38400 bit/s, 10.9 at 1200) and the two bytes
// THR and the shift register hold. After the release only THR's byte and the CR of the pass under
// way may follow.
TEST_F(TerminalMode, AHeldButtonSendsReturnsAtTheLineSpeed) {
    struct Case {
        const char* speed;
        size_t at_most; // floor(100 ms / frame) + 2
    } cases[] = {{"38400", 351}, {"1200", 13}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.speed);
        pc::Headless h;
        h.write_file("zn.map", map_as_written);
        h.wait_ms(100).mouse(5, 5, pc::mouse_button::left).wait_ms(100).mouse(5, 5, 0);
        CommandLine line({c.speed});
        run_navigor(h, line);
        const std::string sent = h.sent();
        const std::vector<int64_t> at = h.sent_at_ns();
        ASSERT_GE(sent.size(), 1u);
        EXPECT_EQ(sent.find_first_not_of('\r'), std::string::npos);
        const int64_t press = at.front(), release = press + 100'000'000;
        const size_t during =
            size_t(std::count_if(at.begin(), at.end(), [&](int64_t t) { return t <= release; }));
        EXPECT_GE(during, 1u);
        EXPECT_LE(during, c.at_most);
        EXPECT_LE(sent.size(), during + 2) << "THR's byte at the release and the pass under way";
    }
}

// The welcome line switches to game mode at its CR; the rest of that pass (the carrier check, one
// key) still runs in terminal mode. Each pass takes one received byte and one key, so with a key
// waiting for every byte of the line, the key taken with the CR is the one after as many keys as
// the line has characters: an F1 there goes out as a zero byte, and only the F1 after it reaches
// game mode and turns capture on.
TEST_F(TerminalMode, WelcomeLineSwitchesModesAtItsCarriageReturn) {
    struct Case {
        std::string welcome;
        bool switches;
    } cases[] = {
        {"              Welcome to Zentarium", true},
        {"              Welcome to Zentarixm, traveller", true},
        {"             Welcome to Zentarium", false}, // 13 blanks: off in many places
        {"              Welcome to Zentarxxm", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.welcome);
        pc::Headless h;
        h.write_file("zn.map", map_as_written);
        h.receive(c.welcome + "\r");
        for (size_t i = 0; i < c.welcome.size(); ++i) h.key(ks::of('a'));
        h.key(ks::f(1)).key(ks::f(1));
        CommandLine line({});
        run_navigor(h, line);
        const std::string typed(c.welcome.size(), 'a');
        EXPECT_EQ(h.sent(), typed + std::string(c.switches ? 1 : 2, '\0'));
        EXPECT_EQ(capturing, c.switches ? 1 : 0);
        EXPECT_EQ(terminal_mode, c.switches ? 0 : -1);
        EXPECT_EQ(h.cell(0, 0, 0).ch, c.switches ? 201 : 'N');
    }
}

// A line that ends the program runs shutdown, which runs once per process: one test per line.
struct CarrierCase {
    const char* name;
    std::string line;
    bool ends;
};

const CarrierCase carrier_cases[] = {
    {"Exact", "NO CARRIER\r\n", true},
    {"OneCharacterOff", "NO CARRIEX\r\n", true},
    {"BeginsTheLine", "NO CARRIER here, said the modem\r\n", true},
    {"Shorter", "NO CARRIE\r\n", false},
    {"TwoCharactersOff", "NO CAXXIER\r\n", false},
};

class NoCarrierTest : public test_support::ProgramAtStartWithParam<int> {};

TEST_P(NoCarrierTest, EndsTheProgramWithTheMapWritten) {
    const CarrierCase& c = carrier_cases[GetParam()];
    pc::Headless h;
    h.write_file("zn.map", map_as_written);
    h.receive(c.line);
    CommandLine line({});
    ProgramRun run = run_navigor(h, line);
    EXPECT_EQ(run.result.exited, c.ends);
    if (!c.ends) {
        EXPECT_EQ(after_hint(h), plain(c.line));
        return;
    }
    EXPECT_EQ(run.result.status, 1);
    EXPECT_EQ(after_hint(h), plain(c.line.substr(0, c.line.size() - 1)) + terminated)
        << "the line's LF is never read";
    EXPECT_EQ(h.read_file("zn.map"), map_as_saved);
    EXPECT_EQ(run.after, run.before);
}

INSTANTIATE_TEST_SUITE_P(TerminalMode, NoCarrierTest,
                         testing::Range(0, int(sizeof carrier_cases / sizeof carrier_cases[0])),
                         [](const testing::TestParamInfo<int>& case_info) {
                             return std::string(carrier_cases[case_info.param].name);
                         });

} // namespace
