// Dialling and the watch for the connection against a scripted modem: the pacing of the dial
// command, the result codes that ring the alarm or redial, and the keys that end the wait.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "modem/dial.h"
#include "modem_fixture.h"
#include "tests/support/program_at_start.h"

namespace {

using namespace modem_test;

const std::string dial_command = "ATD5551234\r";

// Bells are the byte 7 on standard output (which here goes to the real stdout: no screen yet).
long bells_in(const pc::Headless& h) {
    const std::string out = h.out();
    return std::count(out.begin(), out.end(), '\a');
}

using Dial = test_support::ProgramAtStart;
using ConnectionWatch = test_support::ProgramAtStart;

TEST_F(Dial, SendsTheCommandOneCharacterPerPause) {
    // A tick is 65536 / 1193182 s; each character waits for the sixth tick after the last one
    // went out (delay_ticks(5) lasts between five and six tick periods).
    const double tick_ms = 65536.0 * 1000.0 / 1193182.0;
    for (double limit_ms : {250.0, 1000.0, 2000.0, 3000.0}) {
        SCOPED_TRACE(limit_ms);
        pc::Headless h;
        h.tick_wait_limit_ms(limit_ms);
        run_online(h, [] {
            strcpy(settings.phone_number, "5551234");
            dial();
        });
        const size_t sent = h.sent().size();
        EXPECT_GE(double(sent), double(int(limit_ms / (6 * tick_ms))));
        EXPECT_LE(double(sent), limit_ms / (5 * tick_ms));
        EXPECT_EQ(h.sent(), dial_command.substr(0, sent));
    }
    // By the bytes' send times: one character about every 0.3 s of virtual time, the pause the
    // same as ever, since each character goes on the wire as it is written (9.2 ms at 1200 bit/s).
    pc::Headless h;
    run_online(h, [] {
        strcpy(settings.phone_number, "5551234");
        dial();
    });
    ASSERT_EQ(h.sent(), dial_command);
    const std::vector<int64_t> at = h.sent_at_ns();
    for (size_t i = 1; i < at.size(); ++i) {
        const double gap_ms = double(at[i] - at[i - 1]) / 1e6;
        EXPECT_GE(gap_ms, 5 * tick_ms) << i;
        EXPECT_LE(gap_ms, 6 * tick_ms + 1) << i;
    }
}

TEST_F(Dial, TheWholeCommandThenTheEchoDrainedToTheConsole) {
    struct Case {
        const char* number;
        bool pulse;
        std::string command;
    } cases[] = {
        {"5551234", false, "ATD5551234\r"},
        {"555-1234", true, "ATDP555-1234\r"},
        {"9 t555", false, "ATD9 T555\r"}, // lower case goes out upper-cased
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        pc::Headless h;
        // The modem echoes every character; the echo holds 1, 3 and 5, the result-code digits,
        // which must not count: the drains take it to the console unread.
        for (char ch : c.command) h.reply_to(std::string(1, ch), std::string(1, ch));
        pc::RunResult result = run_online(h, [&] {
            strcpy(settings.phone_number, c.number);
            settings.pulse = c.pulse ? -1 : 0;
            wait_for_connection();
        });
        EXPECT_TRUE(result.exhausted);
        EXPECT_EQ(h.sent(), c.command) << "dialled once";
        EXPECT_EQ(plain(h.out()), plain("\nDialing..." + c.command));
        EXPECT_EQ(bells_in(h), 0);
    }
}

TEST_F(Dial, NoNumberPrintsTheHintAndSendsNothing) {
    pc::Headless h;
    pc::RunResult result = run_online(h, [] { wait_for_connection(); });
    EXPECT_FALSE(result.exhausted) << "returns at once";
    EXPECT_EQ(plain(h.out()), "Ready for modem dial commands!\n(Typically 'ATDxxx-xxxx')\n\n>");
    EXPECT_EQ(h.sent(), "");
}

// The modem's reply arrives after the dial (which takes about four seconds), a key two seconds
// later. A connection rings the alarm until that key and leaves the key waiting; otherwise the
// key itself ends the wait and goes to the modem.
TEST_F(ConnectionWatch, ResultCodesRingTheAlarmRedialOrAreIgnored) {
    enum Outcome { alarm, redial, ignored };
    struct Case {
        std::string reply;
        Outcome outcome;
    } cases[] = {
        {"CONNECT\r\n", alarm},
        {"CONNECT 1200\r\n", alarm},
        {"CONNEXT\r\n", alarm}, // one character off
        {"1\r", alarm},
        {"5\r", alarm},
        {"10\r", alarm}, // two digits beginning with 1: counts at the first
        {"CONNECT 2400\r\n", ignored},
        {"CONNECT 9600\r\n", ignored},
        {"OK\r\n", ignored},
        {"BUSY\r\n", ignored},
        {"NO DIALTONE\r\n", ignored},
        {"3\r", redial},
        {"NO CARRIER\r\n", redial},
        {"NO CARRIEX\r\n", redial},
        {"CONNECT 2400\r\nNode 3 of 8\r\n", redial}, // a 3 anywhere before the wait ends
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        pc::Headless h;
        h.wait_ms(5000).receive(c.reply).wait_ms(2000).key(ks::of('z'));
        bool key_left = false;
        pc::RunResult result = run_online(h, [&] {
            strcpy(settings.phone_number, "5551234");
            wait_for_connection();
            key_left = key_available() != 0;
        });
        EXPECT_FALSE(result.exhausted);
        switch (c.outcome) {
        case alarm:
            EXPECT_GE(bells_in(h), 5) << "rings until the key, a bell about every 0.27 s";
            EXPECT_TRUE(key_left) << "the key that stops the alarm is left for terminal mode";
            EXPECT_EQ(h.sent(), dial_command);
            break;
        case redial:
            EXPECT_EQ(bells_in(h), 0);
            EXPECT_FALSE(key_left);
            EXPECT_EQ(h.sent(), dial_command + dial_command + "z");
            break;
        case ignored:
            EXPECT_EQ(bells_in(h), 0);
            EXPECT_FALSE(key_left);
            EXPECT_EQ(h.sent(), dial_command + "z");
            EXPECT_NE(plain(h.out()).find(plain(c.reply)), std::string::npos);
            break;
        }
    }
}

TEST_F(ConnectionWatch, TheAlarmStartsAtTheFirstDigitOfConnect1200) {
    pc::Headless h;
    h.wait_ms(5000).receive("CONNECT 1200\r\n").wait_ms(2000).key(ks::of('z'));
    run_online(h, [] {
        strcpy(settings.phone_number, "5551234");
        wait_for_connection();
    });
    const std::string out = plain(h.out());
    EXPECT_NE(out.find("CONNECT 1\a200\n\a"), std::string::npos)
        << "a bell right after the 1; the rest of the line comes with the drains: "
        << testing::PrintToString(out);
}

TEST_F(ConnectionWatch, EscWhileDiallingSendsABlankAndShutsDown) {
    pc::Headless h;
    h.wait_ms(1000).key(ks::esc);
    pc::RunResult result = run_online(h, [] {
        strcpy(settings.phone_number, "5551234");
        wait_for_connection();
    });
    ASSERT_TRUE(result.exited);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(h.sent(), dial_command + " ");
    EXPECT_EQ(h.read_file("zn.map"), "  1\r\n") << "the map is written back";
    const std::string out = plain(h.out());
    EXPECT_EQ(out.substr(out.size() - terminated.size()), terminated);
}

// The whole program: the key that stops the alarm reaches terminal mode, which sends it on, or
// ends the program when it is Esc (then without the blank the watch sends for Esc).
TEST_F(ConnectionWatch, TheKeyThatStopsTheAlarmReachesTerminalMode) {
    struct Case {
        uint16_t key;
        std::string after_dial; // what terminal mode sent
        bool ends;
    } cases[] = {
        {ks::of('x'), "x", false},
        {ks::esc, "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        pc::Headless h;
        h.write_file("zn.map", "  1\n");
        h.wait_ms(5000).receive("CONNECT\r\n").wait_ms(2000).key(c.key);
        std::vector<std::string> args = {"navigor", "bbs:", "5551234"};
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        reset_program_state();
        pc::RunResult result = h.run([&] { navigor_main(int(argv.size()), argv.data()); });
        EXPECT_EQ(result.exited, c.ends);
        EXPECT_EQ(h.sent(), dial_command + c.after_dial);
        EXPECT_GT(bells_in(h), 0);
        EXPECT_EQ(terminal_mode, -1);
        if (c.ends) {
            EXPECT_EQ(h.read_file("zn.map"), "  1\r\n");
        }
    }
}

} // namespace
