// The server side of telnet: the opening, answers that never loop, data and line ends.
#include "sim/telnet.h"

#include <gtest/gtest.h>

using namespace sim;
using namespace sim::telnet;

namespace {

struct Decoded {
    std::string data;
    std::string replies;
};

// Bytes go in one at a time, as they would from a line, so a command or a CR LF pair spread over
// several calls depends on what the server remembers. The cast to unsigned char keeps 255 from
// arriving as a negative number where char is signed.
Decoded decode(TelnetServer& server, const std::string& bytes) {
    Decoded out;
    Text replies;
    for (const char ch : bytes) {
        const int data = server.decode(static_cast<unsigned char>(ch), replies);
        // The result is an int so that "no data" can be told from all 256 byte values.
        if (data != TelnetServer::no_data) out.data += static_cast<char>(data);
    }
    out.replies = replies.str();
    return out;
}

std::string cmd(unsigned char verb, unsigned char option) {
    return {static_cast<char>(iac), static_cast<char>(verb), static_cast<char>(option)};
}

} // namespace

TEST(Telnet, OpensWithEchoSgaAndBinaryBothWays) {
    TelnetServer server(true);
    Text opening;
    server.opening(opening);
    EXPECT_EQ(opening.view(),
              cmd(will, echo) + cmd(will, sga) + cmd(do_, binary) + cmd(will, binary));
    // The client's agreement is not answered again.
    const Decoded answered =
        decode(server, cmd(do_, echo) + cmd(do_, sga) + cmd(will, binary) + cmd(do_, binary));
    EXPECT_EQ(answered.replies, "");
    // Local options are what the server does (its WILL, the client's DO); remote ones are what the
    // client does (its WILL, the server's DO). Binary was asked for both ways, so both of its
    // flags must be on.
    EXPECT_TRUE(server.local_enabled(echo));
    EXPECT_TRUE(server.local_enabled(binary));
    EXPECT_TRUE(server.remote_enabled(binary));
}

TEST(Telnet, AnswersClientRequestsWithoutLooping) {
    struct Case {
        const char* what;
        std::string sent;
        std::string replies;
    };
    const unsigned char ttype = 24, naws = 31;
    const std::vector<Case> cases = {
        {"unsupported DO refused once", cmd(do_, ttype) + cmd(do_, ttype), cmd(wont, ttype)},
        {"unsupported WILL refused once", cmd(will, naws) + cmd(will, naws), cmd(dont, naws)},
        {"refusals of our requests are not answered", cmd(dont, echo) + cmd(wont, binary), ""},
        {"DONT after agreeing is acknowledged, DO again re-agreed",
         cmd(do_, echo) + cmd(dont, echo) + cmd(do_, echo) + cmd(do_, echo),
         cmd(wont, echo) + cmd(will, echo)},
        {"client offers SGA unasked: accepted", cmd(will, sga) + cmd(will, sga), cmd(do_, sga)},
        {"WONT and DONT of options never on are ignored", cmd(wont, naws) + cmd(dont, 77), ""},
    };
    // The opening goes out first, into a text that is then dropped, so its requests stand when the
    // client's bytes arrive and replies holds only the answers. In the DONT case the first DO echo
    // only agrees to our WILL and gets nothing, DONT gets WONT, the next DO gets WILL, and the
    // last DO changes nothing and gets nothing.
    for (const Case& c : cases) {
        TelnetServer server(true);
        Text opening;
        server.opening(opening);
        const Decoded out = decode(server, c.sent);
        EXPECT_EQ(out.replies, c.replies) << c.what;
        // Commands must leave nothing behind in the data.
        EXPECT_EQ(out.data, "") << c.what;
    }
}

TEST(Telnet, DataBytesLineEndsAndSubnegotiations) {
    struct Case {
        const char* what;
        bool telnet;
        std::string sent;
        std::string data;
    };
    const std::string i(1, static_cast<char>(iac));
    const std::vector<Case> cases = {
        {"IAC IAC is 255", true, "a" + i + i + "b",
         "a\xff"
         "b"},
        {"CR LF is CR", true, "M\r\n1", "M\r1"},
        {std::string("CR NUL is CR").c_str(), true, std::string("x\r\0y", 4), "x\ry"},
        {"lone LF is CR", true, "a\nb", "a\rb"},
        {"two CRs stay two", true, "\r\r", "\r\r"},
        {"NOP and GA vanish", true, "a" + i + "\xf1" + i + "\xf9" + "b", "ab"},
        {"subnegotiation skipped, IAC IAC inside too", true,
         "a" + i + "\xfa\x18\x00" + i + i + "xterm" + i + "\xf0" + "b", "ab"},
        {"plain line: 255 is data", false, "a\xff\r\nb", "a\xff\rb"},
    };
    // Each case has a fresh server, so a CR or an unfinished command at the end of one cannot
    // change how the next is read.
    for (const Case& c : cases) {
        TelnetServer server(c.telnet);
        EXPECT_EQ(decode(server, c.sent).data, c.data) << c.what;
    }
}

TEST(Telnet, EncodeDoublesIacOnlyWithTelnet) {
    // The literals are split before "b" because b is a hex digit and would be taken into the \xff
    // escape.
    Text wire;
    TelnetServer(true).encode("a\xff"
                              "b",
                              wire);
    EXPECT_EQ(wire.view(), "a\xff\xff"
                           "b");
    // Emptied so that the second comparison sees only what the plain line wrote.
    wire.clear();
    TelnetServer(false).encode("a\xff"
                               "b",
                               wire);
    EXPECT_EQ(wire.view(), "a\xff"
                           "b");
}

// The board's text is escaped where the caller said it into the line's buffer: the telnet
// answers before it (their IACs are commands) stay as they are.
TEST(Telnet, EncodeInPlaceEscapesOnlyTheTextFromItsStart) {
    const std::string answer = cmd(wont, 24);
    struct Case {
        bool telnet;
        std::string wire;
        std::string expected;
    };
    const Case cases[] = {
        {true, answer + "plain", answer + "plain"},
        {true, answer + "\xff", answer + "\xff\xff"},
        {true,
         answer + "a\xff\xff"
                  "b\xff",
         answer + "a\xff\xff\xff\xff"
                  "b\xff\xff"},
        {false, answer + "a\xff", answer + "a\xff"},
    };
    for (const Case& c : cases) {
        Text wire;
        wire.append(c.wire);
        // The answer is three bytes, so escaping starts at offset 3 and the IAC at offset 0 is
        // left single. In the third case the five bytes of text hold three IACs and grow to eight.
        TelnetServer(c.telnet).encode_in_place(wire, answer.size());
        // The message leaves out the three command bytes and shows only the text.
        EXPECT_EQ(wire.view(), c.expected) << "telnet " << c.telnet << ": " << c.wire.substr(3);
    }
}
