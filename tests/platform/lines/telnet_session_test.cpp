// The telnet layer against scripted far ends: detection, negotiation without loops, IAC both
// ways, CR NUL, subnegotiations across reads, and raw TCP left alone.
#include "platform/lines/telnet_session.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/platform/lines/modem_rig.h"

using pc::TelnetSession;
using namespace serial_test;

namespace {

constexpr char IAC = char(255), DONT = char(254), DO = char(253), WONT = char(252),
               WILL = char(251), SB = char(250), SE = char(240);
constexpr char BINARY = 0, ECHO = 1, SGA = 3, TTYPE = 24, NAWS = 31;

std::string neg(char cmd, char opt) {
    return {IAC, cmd, opt};
}

struct TelnetRig {
    std::string to_far; // what went onto the network
    TelnetSession session{[this](const uint8_t* b, size_t n) { to_far.append((const char*)b, n); }};

    std::string from_far(const std::string& bytes) {
        pc::ByteQueue data;
        session.from_network(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), data);
        return std::string(data.unread().begin(), data.unread().end());
    }
    std::string send(const std::string& bytes) {
        to_far.clear();
        session.to_network(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        return to_far;
    }
};

// A far end that says yes to everything we ask and asks nothing back; for each of our requests
// it answers once, and it answers a terminal-type question by asking for our type.
std::string agreeable_answers(const std::string& ours) {
    std::string reply;
    for (size_t i = 0; i + 2 < ours.size() + 0; ++i) {
        if (ours[i] != IAC) continue;
        char cmd = ours[i + 1], opt = ours[i + 2];
        if (cmd == WILL) reply += neg(DO, opt);
        if (cmd == DO) reply += neg(WILL, opt);
        if (cmd == WONT) reply += neg(DONT, opt);
        if (cmd == DONT) reply += neg(WONT, opt);
        if (cmd == SB) {
            while (i + 1 < ours.size() && !(ours[i] == IAC && ours[i + 1] == SE)) ++i;
            continue;
        }
        i += 2;
    }
    return reply;
}

TEST(TelnetSession, NegotiationWithAFarEndThatAnswersEverythingEnds) {
    TelnetRig rig;
    std::string data = rig.from_far(neg(DO, TTYPE) + neg(WILL, ECHO) + neg(DO, NAWS) + "hi");
    EXPECT_EQ(data, "hi");
    EXPECT_TRUE(rig.session.speaks_telnet());
    for (std::string opening : {neg(WILL, BINARY), neg(DO, BINARY), neg(WILL, SGA), neg(DO, SGA),
                                neg(WILL, TTYPE), neg(WILL, NAWS)})
        EXPECT_NE(rig.to_far.find(opening), std::string::npos);
    EXPECT_NE(rig.to_far.find(std::string{IAC, SB, NAWS, 0, 80, 0, 25, IAC, SE}),
              std::string::npos);
    // WILL ECHO is answered, and not asked for a second time.
    size_t first = rig.to_far.find(neg(DO, ECHO));
    EXPECT_NE(first, std::string::npos);
    EXPECT_EQ(rig.to_far.find(neg(DO, ECHO), first + 1), std::string::npos);

    int rounds = 0;
    while (!rig.to_far.empty() && rounds < 20) {
        std::string answers = agreeable_answers(rig.to_far);
        rig.to_far.clear();
        EXPECT_EQ(rig.from_far(answers), "");
        ++rounds;
    }
    EXPECT_LE(rounds, 2); // one round of answers, and the answers raise nothing new
    EXPECT_TRUE(rig.session.binary_in());
    EXPECT_TRUE(rig.session.binary_out());

    // Requests repeated for options already on are not answered again.
    rig.to_far.clear();
    rig.from_far(neg(DO, BINARY) + neg(WILL, BINARY) + neg(WILL, SGA) + neg(DO, TTYPE));
    EXPECT_EQ(rig.to_far, "");
}

TEST(TelnetSession, RefusesWhatItDoesNotKnow) {
    TelnetRig rig;
    EXPECT_EQ(rig.from_far(neg(DO, char(200)) + neg(WILL, char(201)) + "x"), "x");
    EXPECT_NE(rig.to_far.find(neg(WONT, char(200))), std::string::npos);
    EXPECT_NE(rig.to_far.find(neg(DONT, char(201))), std::string::npos);
}

TEST(TelnetSession, IacIsEscapedBothWays) {
    TelnetRig rig;
    rig.from_far(neg(WILL, ECHO));
    EXPECT_EQ(rig.from_far(std::string{'a', IAC, IAC, 'b'}), (std::string{'a', char(0xFF), 'b'}));
    EXPECT_EQ(rig.send(std::string{'c', char(0xFF), 'd'}), (std::string{'c', IAC, IAC, 'd'}));
    // Other commands in the data (NOP, GA, AYT) are not data.
    EXPECT_EQ(rig.from_far(std::string{'e', IAC, char(241), IAC, char(249), 'f'}), "ef");
}

TEST(TelnetSession, CrNulOutsideBinaryOnly) {
    TelnetRig rig;
    rig.from_far(neg(WILL, ECHO) + neg(DONT, BINARY) + neg(WONT, BINARY));
    EXPECT_FALSE(rig.session.binary_in());
    EXPECT_EQ(rig.from_far(std::string("a\r\0b\r\n", 6)), "a\rb\r\n");
    EXPECT_EQ(rig.from_far(std::string("c\r", 2)), "c\r");
    EXPECT_EQ(rig.from_far(std::string("\0d", 2)), "d"); // a CR NUL split across reads
    EXPECT_EQ(rig.from_far(std::string("\0", 1)), std::string("\0", 1)); // a NUL alone is data
    EXPECT_EQ(rig.send("x\ry"), std::string("x\r\0y", 4));

    TelnetRig binary;
    binary.from_far(neg(WILL, BINARY) + neg(DO, BINARY));
    EXPECT_TRUE(binary.session.binary_in());
    EXPECT_EQ(binary.from_far(std::string("a\r\0b", 4)), std::string("a\r\0b", 4));
    EXPECT_EQ(binary.send("x\ry"), "x\ry");
}

// What the program sends, escaped: IAC doubled, and outside binary mode CR NUL, in runs of
// every length, IACs and CRs back to back, and long runs with one at the end.
TEST(TelnetSession, WhatTheProgramSendsIsEscaped) {
    auto times = [](size_t n, const std::string& piece) {
        std::string all;
        for (size_t i = 0; i < n; ++i) all += piece;
        return all;
    };
    const std::string iac2{IAC, IAC};
    struct Case {
        bool binary;
        std::string sent, expected;
    };
    const Case cases[] = {
        {false, std::string{IAC, '\r', IAC}, std::string{IAC, IAC, '\r', 0, IAC, IAC}},
        {false, "\r\r", std::string("\r\0\r\0", 4)},
        {true, std::string{'\r', IAC, IAC, '\r'}, std::string{'\r', IAC, IAC, IAC, IAC, '\r'}},
        {true, times(1500, std::string{IAC}), times(1500, iac2)},
        {false, times(700, "a\r"), times(700, std::string("a\r\0", 3))},
        {false, times(2000, "x") + IAC, times(2000, "x") + iac2},
        {true, times(1023, "y") + IAC + "z", times(1023, "y") + iac2 + "z"},
    };
    for (const Case& c : cases) {
        TelnetRig rig;
        if (c.binary) {
            rig.from_far(neg(WILL, BINARY) + neg(DO, BINARY));
        } else {
            rig.from_far(neg(WILL, ECHO));
        }
        ASSERT_EQ(rig.session.binary_out(), c.binary);
        EXPECT_EQ(rig.send(c.sent), c.expected) << c.sent.size() << " bytes, binary " << c.binary;
    }
}

TEST(TelnetSession, SubnegotiationSplitAcrossReads) {
    TelnetRig rig;
    rig.from_far(neg(DO, TTYPE));
    rig.to_far.clear();
    EXPECT_EQ(rig.from_far(std::string{'1', IAC, SB, TTYPE}), "1");
    EXPECT_EQ(rig.from_far(std::string{1, IAC, SE, '2'}), "2");
    EXPECT_EQ(rig.to_far, (std::string{IAC, SB, TTYPE, 0} + "ANSI" + std::string{IAC, SE}));
    // A subnegotiation of an option we refused carries nothing into the data either.
    EXPECT_EQ(rig.from_far(std::string{IAC, SB, char(200), 'z', 'z'}), "");
    EXPECT_EQ(rig.from_far(std::string{IAC, SE, '3'}), "3");
}

// A far end that never sends the beginning of telnet (IAC and WILL, WONT, DO, DONT or SB) is
// raw TCP: every byte passes both ways, 0xFF and CR NUL included.
TEST(TelnetSession, RawFarEndsPassEveryByte) {
    struct Case {
        const char* name;
        std::string first; // what the far end opens with
    };
    const Case cases[] = {
        {"text first", "login:"},
        {"0xFF then data", std::string{char(0xFF), 'A'}},
        {"0xFF 0xFF", std::string{char(0xFF), char(0xFF)}},
    };
    for (const auto& c : cases) {
        TelnetRig rig;
        // A last byte of 0xFF waits for the next read, which decides what it begins.
        std::string later{char(0xFF), 'B', '\r', '\0', 'x', char(0xFF), char(0xF1)};
        std::string shown = rig.from_far(c.first);
        shown += rig.from_far(later);
        EXPECT_EQ(shown, c.first + later) << c.name;
        EXPECT_EQ(rig.send(later), later) << c.name;
        EXPECT_FALSE(rig.session.speaks_telnet()) << c.name;
    }
}

// Telnet may begin after a greeting: what came before it is data as it was, and from its first
// command on the connection is telnet. (Once, only a first byte of IAC made a telnet call, and
// "login:" followed by IAC WILL ECHO showed the command on the screen.)
TEST(TelnetSession, TelnetIsFoundWhereverItBegins) {
    TelnetRig rig;
    EXPECT_EQ(rig.from_far("login:"), "login:");
    EXPECT_FALSE(rig.session.speaks_telnet());
    EXPECT_EQ(rig.from_far(neg(WILL, ECHO) + "x"), "x");
    EXPECT_TRUE(rig.session.speaks_telnet());
    EXPECT_NE(rig.to_far.find(neg(DO, ECHO)), std::string::npos);
    EXPECT_EQ(rig.send(std::string{'c', char(0xFF)}), (std::string{'c', IAC, IAC}));
}

TEST(TelnetSession, ALoneIacOpeningWaitsForTheNextRead) {
    TelnetRig rig;
    EXPECT_EQ(rig.from_far(std::string{IAC}), "");
    EXPECT_EQ(rig.from_far(std::string{DO, TTYPE, 'k'}), "k");
    EXPECT_TRUE(rig.session.speaks_telnet());
    EXPECT_NE(rig.to_far.find(neg(WILL, TTYPE)), std::string::npos);

    TelnetRig raw;
    EXPECT_EQ(raw.from_far(std::string{IAC}), "");
    EXPECT_EQ(raw.from_far("m"), (std::string{IAC, 'm'}));
    EXPECT_FALSE(raw.session.speaks_telnet());
}

// Through the modem, against a telnet server on loopback that refuses binary mode.
TEST(TelnetSession, ThroughTheModemToALoopbackTelnetServer) {
    ModemRig rig;
    LoopbackListener server;
    rig.type("ATDT" + server.address() + "\r");
    rig.take();
    ASSERT_TRUE(server.accept_call());
    server.send(neg(WILL, ECHO) + neg(WILL, SGA) + neg(DO, TTYPE) + "Welcome" +
                std::string{IAC, IAC} + std::string("\r\0", 2));
    rig.settle();
    std::string ours = server.read_bytes(1 << 16, 300);
    EXPECT_NE(ours.find(neg(WILL, TTYPE)), std::string::npos);
    EXPECT_NE(ours.find(neg(DO, SGA)), std::string::npos);
    server.send(neg(DONT, BINARY) + neg(WONT, BINARY) + std::string{IAC, SB, TTYPE, 1, IAC, SE});
    rig.settle();
    const std::string type_is = std::string{IAC, SB, TTYPE, 0} + "ANSI" + std::string{IAC, SE};
    EXPECT_EQ(server.read_bytes(1 << 16, 300), type_is);
    rig.advance(pc::HayesModem::min_dial_ns);
    EXPECT_EQ(rig.take_until("\r"), "\r\nCONNECT\r\nWelcome\xFF\r");
    EXPECT_TRUE(rig.modem.speaks_telnet());
    rig.type("\xFF\r");
    EXPECT_EQ(server.read_bytes(4), (std::string{IAC, IAC, '\r', '\0'}));
}

} // namespace
