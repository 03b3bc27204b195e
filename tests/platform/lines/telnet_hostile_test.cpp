// The telnet session against far ends that misbehave: each script is played whole and again
// split at every byte, and what reaches the program and what goes back are checked.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "platform/lines/telnet_filter.h"
#include "platform/lines/telnet_session.h"
#include "tests/platform/lines/modem_rig.h"

using pc::TelnetSession;
using namespace serial_test;

namespace {

constexpr char IAC = char(255), DONT = char(254), DO = char(253), WONT = char(252),
               WILL = char(251), SB = char(250), SE = char(240);
constexpr char ECHO = 1, SGA = 3, TTYPE = 24, NAWS = 31, COMPRESS2 = 86;

std::string neg(char cmd, char opt) {
    return {IAC, cmd, opt};
}
std::string sb(char opt, const std::string& body) {
    return std::string{IAC, SB, opt} + body + std::string{IAC, SE};
}
const std::string ttype_send = sb(TTYPE, std::string(1, char(1)));
const std::string ttype_is = sb(TTYPE, std::string(1, char(0)) + "ANSI");

struct Far {
    std::string to_far; // what the session sent
    size_t backlog = 0; // what the network has not taken of it
    TelnetSession session{[this](const uint8_t* b, size_t n) { to_far.append((const char*)b, n); },
                          [this] { return backlog; }};

    // The far end's bytes in one read, or one read per byte.
    std::string from_far(const std::string& bytes, bool split) {
        pc::ByteQueue data;
        const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
        if (split) {
            for (size_t i = 0; i < bytes.size(); ++i) session.from_network(p + i, 1, data);
        } else {
            session.from_network(p, bytes.size(), data);
        }
        return std::string(data.unread().begin(), data.unread().end());
    }
};

bool has(const std::string& haystack, const std::string& needle) {
    return haystack.find(needle) != std::string::npos;
}

struct Script {
    const char* name;
    std::string bytes;      // what the far end sends
    std::string shown;      // what must reach the program, exactly
    std::string answered;   // what must be among our answers ("" for nothing to look for)
    std::string never_said; // what must not be among them
};

TEST(TelnetHostile, ScriptsWholeAndSplitAtEveryByte) {
    const std::string long_sb = sb(TTYPE, std::string(20000, 'x'));
    const std::string zlib_like = "\x78\x9c\xcb\x48\xcd\xc9\xc9\x07\x00";
    const Script scripts[] = {
        {"a greeting before the negotiation",
         "Welcome to the board\r\n" + neg(WILL, ECHO) + neg(WILL, SGA) + neg(DO, TTYPE) + "login: ",
         "Welcome to the board\r\nlogin: ", neg(WILL, TTYPE), ""},
        {"a subnegotiation longer than the library's buffer", neg(DO, TTYPE) + long_sb + "after",
         "after", neg(WILL, TTYPE), ttype_is},
        {"a compression start that was never agreed",
         neg(WILL, ECHO) + sb(COMPRESS2, "") + "plain " + zlib_like, "plain " + zlib_like,
         neg(DO, ECHO), ""},
        {"questions for options not agreed",
         neg(WILL, ECHO) + ttype_send + sb(NAWS, std::string("\0\x50\0\x19", 4)) + "ok", "ok", "",
         ttype_is},
        {"a subnegotiation broken off by a command",
         neg(DO, TTYPE) + std::string{IAC, SB, TTYPE, 1} + neg(WILL, ECHO) + "z", "z",
         neg(DO, ECHO), ttype_is},
        {"a question after the option was agreed", neg(DO, TTYPE) + ttype_send + "q", "q", ttype_is,
         ""},
    };
    for (const Script& s : scripts) {
        for (bool split : {false, true}) {
            Far far;
            EXPECT_EQ(far.from_far(s.bytes, split), s.shown) << s.name << (split ? " (split)" : "");
            EXPECT_TRUE(far.session.speaks_telnet()) << s.name;
            if (!s.answered.empty()) {
                EXPECT_TRUE(has(far.to_far, s.answered)) << s.name << (split ? " (split)" : "");
            }
            if (!s.never_said.empty()) {
                EXPECT_FALSE(has(far.to_far, s.never_said)) << s.name;
            }
        }
    }
}

// A far end that answers every command it receives (DO with WILL, WILL with DO, DONT with WONT,
// WONT with DONT), sent DO NAWS, DONT NAWS, DO NAWS: the two sides' states cross, and each
// acknowledgement of an acknowledgement looks like a new request. The option's limit on changes
// ends it.
TEST(TelnetHostile, AFarEndThatAcknowledgesAcknowledgementsIsNoLoop) {
    for (bool split : {false, true}) {
        Far far;
        std::string from_far = neg(DO, NAWS) + neg(DONT, NAWS) + neg(DO, NAWS);
        size_t sent = 0;
        int rounds = 0;
        for (; rounds < 10000 && !from_far.empty(); ++rounds) {
            far.to_far.clear();
            EXPECT_EQ(far.from_far(from_far, split), "");
            sent += far.to_far.size();
            from_far.clear();
            for (size_t i = 0; i + 2 < far.to_far.size(); ++i) {
                if (far.to_far[i] != IAC) continue;
                const char cmd = far.to_far[i + 1], opt = far.to_far[i + 2];
                if (cmd == SB) {
                    while (i + 1 < far.to_far.size() && far.to_far.substr(i, 2) != "\xff\xf0") ++i;
                    continue;
                }
                const char answer = cmd == WILL ? DO : cmd == DO ? WILL : cmd == WONT ? DONT : WONT;
                from_far += neg(answer, opt);
                i += 2;
            }
        }
        EXPECT_LT(rounds, 10000) << (split ? "split" : "whole");
        EXPECT_LT(sent, 2000u) << (split ? "split" : "whole");
    }
}

// The filter alone: what passes is the stream minus the dropped subnegotiations, wherever a
// read ends.
TEST(TelnetHostile, TheFilterKeepsItsStateAcrossReads) {
    const std::string agreed = sb(TTYPE, std::string(1, char(1)));
    const std::string stream = "a" + neg(WILL, ECHO) + sb(char(200), std::string{'x', IAC, IAC}) +
                               "b" + agreed + std::string{IAC, IAC} + sb(COMPRESS2, "") + "c";
    const std::string expected = "a" + neg(WILL, ECHO) + "b" + agreed + std::string{IAC, IAC} + "c";
    for (size_t cut = 0; cut <= stream.size(); ++cut) {
        std::string passed;
        pc::TelnetFilter filter(
            [&](const uint8_t* b, size_t n) { passed.append((const char*)b, n); },
            [](uint8_t option) { return option == TTYPE; },
            [&](uint8_t command, uint8_t option) { passed += neg(char(command), char(option)); });
        const auto* p = reinterpret_cast<const uint8_t*>(stream.data());
        filter.feed(p, cut);
        filter.feed(p + cut, stream.size() - cut);
        EXPECT_EQ(passed, expected) << "cut at " << cut;
        EXPECT_EQ(filter.dropped(), 2u);
    }
}

// A command inside a subnegotiation breaks it off and stands; an IAC that ends a read waits for
// its command; whatever two points the reads end at, the same bytes pass.
TEST(TelnetHostile, TheFilterPassesTheSameBytesWhereverTwoReadsEnd) {
    const std::string broken_off = std::string{IAC, SB, char(200), 'x', IAC, IAC} + neg(WILL, ECHO);
    const std::string agreed = sb(TTYPE, std::string(1, char(1)));
    const std::string stream = std::string{IAC, IAC} + "a" + broken_off + "b" + agreed +
                               std::string{IAC, SB, TTYPE, 'y', IAC} + std::string{IAC, SB} +
                               agreed + neg(DO, SGA);
    const std::string expected =
        std::string{IAC, IAC} + "a" + neg(WILL, ECHO) + "b" + agreed + agreed + neg(DO, SGA);
    const auto* p = reinterpret_cast<const uint8_t*>(stream.data());
    for (size_t first = 0; first <= stream.size(); ++first) {
        for (size_t second = first; second <= stream.size(); ++second) {
            std::string passed;
            pc::TelnetFilter filter(
                [&](const uint8_t* b, size_t n) { passed.append((const char*)b, n); },
                [](uint8_t option) { return option == TTYPE; },
                [&](uint8_t command, uint8_t option) {
                    passed += neg(char(command), char(option));
                });
            filter.feed(p, first);
            filter.feed(p + first, second - first);
            filter.feed(p + second, stream.size() - second);
            ASSERT_EQ(passed, expected) << "reads end at " << first << " and " << second;
            ASSERT_EQ(filter.dropped(), 2u) << "reads end at " << first << " and " << second;
        }
    }
}

size_t count_of(const std::string& haystack, const std::string& needle) {
    size_t n = 0;
    for (size_t at = haystack.find(needle); at != std::string::npos;
         at = haystack.find(needle, at + 1))
        ++n;
    return n;
}

// While the network takes nothing, the questions are still read, and their answers wait: one per
// option and side, the newest, and one TTYPE IS; they go out together once there is room.
TEST(TelnetHostile, AnswersWaitCoalescedWhileTheNetworkTakesNothing) {
    Far far;
    far.from_far(neg(DO, TTYPE) + neg(DO, NAWS), false);
    far.backlog = 1 << 20;
    far.to_far.clear();
    std::string questions;
    for (int i = 0; i < 20000; ++i) questions += neg(i % 2 ? DO : WILL, char(100 + i % 50));
    for (int i = 0; i < 1000; ++i) questions += ttype_send;
    EXPECT_EQ(far.from_far(questions + "text", false), "text");
    EXPECT_EQ(far.to_far, "");
    EXPECT_EQ(far.session.waiting_answers(),
              51u); // one refusal for each of 50 options, one TTYPE IS

    far.backlog = 0;
    far.session.service();
    EXPECT_EQ(count_of(far.to_far, ttype_is), 1u);
    EXPECT_EQ(count_of(far.to_far, neg(WONT, char(101))), 1u);
    EXPECT_EQ(count_of(far.to_far, neg(DONT, char(100))), 1u);
    EXPECT_EQ(far.session.waiting_answers(), 0u);
}

// Questions about every option on both sides, three times over, while the network takes nothing:
// an answer waits for each option and side, every place for them taken, and each goes out once.
TEST(TelnetHostile, AnAnswerForEveryOptionOnBothSidesWaitsAndGoesOutOnce) {
    Far far;
    far.from_far(neg(DO, TTYPE), false);
    far.backlog = 1 << 20;
    far.to_far.clear();
    std::string questions;
    for (int round = 0; round < 3; ++round) {
        for (int option = 0; option < 256; ++option)
            questions += neg(DO, char(option)) + neg(WILL, char(option));
    }
    EXPECT_EQ(far.from_far(questions + "text", false), "text");
    EXPECT_EQ(far.to_far, "");
    EXPECT_GE(far.session.waiting_answers(), 2u * 250);
    EXPECT_LE(far.session.waiting_answers(), 2u * 256 + 2);

    far.backlog = 0;
    far.session.service();
    EXPECT_EQ(far.session.waiting_answers(), 0u);
    for (int option = 32; option < 255; ++option) {
        EXPECT_EQ(count_of(far.to_far, neg(WONT, char(option))), 1u) << option;
        EXPECT_EQ(count_of(far.to_far, neg(DONT, char(option))), 1u) << option;
    }
}

// A far end that sends question after question and never reads our answers: reading goes on
// (never held back by our own output, which would deadlock with a far end that blocks on its
// write), what the session queues for the network stays small, and the text after the questions
// reaches the program.
TEST(TelnetHostile, AFarEndThatNeverReadsCannotMakeTheSessionGrow) {
    ModemRig rig;
    LoopbackListener server;
    rig.type("ATDT" + server.address() + "\r");
    rig.take();
    ASSERT_TRUE(server.accept_call());
    rig.advance(pc::HayesModem::min_dial_ns);
    EXPECT_EQ(rig.take_until("CONNECT\r\n"), "\r\nCONNECT\r\n");

    // Questions for refused options (each answered anew), and terminal-type questions.
    std::string burst = neg(DO, TTYPE);
    for (int i = 0; i < 4096; ++i) burst += neg(i % 2 ? DO : WILL, char(100 + i % 100));
    for (int i = 0; i < 256; ++i) burst += ttype_send;
    size_t written = 0, most_waiting = 0;
    const size_t goal = 12u << 20;
    std::string out, shown;
    bool ended = false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!has(shown, "END") && std::chrono::steady_clock::now() < end) {
        if (out.empty() && !ended) {
            ended = written >= goal;
            out = ended ? "END" : burst;
        }
        const ssize_t n = server.send_some(out);
        if (n > 0) {
            out.erase(0, size_t(n));
            written += size_t(n);
        }
        rig.modem.service(rig.now);
        shown += rig.take();
        most_waiting = std::max(most_waiting, rig.modem.network_backlog());
    }
    ASSERT_GE(written, goal) << "the far end could not write its questions";
    EXPECT_EQ(shown, "END");
    EXPECT_LE(most_waiting, TelnetSession::control_room + 2048);
}

} // namespace
