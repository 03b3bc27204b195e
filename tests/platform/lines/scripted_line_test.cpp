// The scripted line of tests: bytes held until taken, what was sent, and reply rules.
#include <gtest/gtest.h>

#include <string>

#include "platform/headless/headless.h"
#include "platform/lines/scripted_line.h"

namespace {

// Drives a ScriptedLine from both ends: arrive() and the reply rules fill it, drain() empties it
// through peek_received() and take_received() until the peek gives -1, and send() plays the
// program. The line's time is what the test last passed to service(), so delays run without real
// waiting. The last test checks the lines that Headless wires up.
std::string drain(pc::ScriptedLine& line) {
    std::string got;
    for (int c; (c = line.peek_received()) >= 0; line.take_received()) got.push_back(char(c));
    return got;
}

void send(pc::ScriptedLine& line, const std::string& text) {
    for (char c : text) line.send(uint8_t(c));
}

TEST(ScriptedLine, HoldsWhatArrivedUntilTaken) {
    pc::ScriptedLine line;
    line.arrive("ab");
    EXPECT_EQ(line.peek_received(), 'a');
    EXPECT_EQ(line.peek_received(), 'a') << "peeking does not take";
    line.take_received();
    EXPECT_EQ(line.waiting(), 1u);
    line.arrive("c");
    EXPECT_EQ(drain(line), "bc");
    EXPECT_EQ(line.peek_received(), -1);
}

TEST(ScriptedLine, RepliesWhenWhatWasSentEndsWithTheTrigger) {
    pc::ScriptedLine line;
    line.reply_to("ATDT5551234\r", "CONNECT\r\n", 2000 * 1e6);
    line.reply_to("AT\r", "OK\r\n", 0);
    // Sets the time that the bytes below are stamped with and the 2 s delay counts from.
    line.service(0);
    send(line, "AT\r");
    EXPECT_EQ(drain(line), "OK\r\n");
    send(line, "ATDT5551234\r");
    EXPECT_EQ(drain(line), "") << "the first rule that matches fires, after its delay";
    pc::WaitSet wait;
    line.add_wait(wait);
    EXPECT_EQ(wait.deadline_ns, int64_t(2000 * 1e6));
    line.service(int64_t(1999 * 1e6));
    EXPECT_EQ(drain(line), "");
    line.service(int64_t(2000 * 1e6));
    EXPECT_EQ(drain(line), "CONNECT\r\n");
    send(line, "AT\r");
    EXPECT_EQ(drain(line), "OK\r\n") << "a rule fires again";
    EXPECT_EQ(line.sent(), "AT\rATDT5551234\rAT\r");
    // AT and its CR fill indexes 0 to 2 and the 12 dial bytes 3 to 14, so 15 is the first byte
    // sent after the clock moved.
    const std::vector<int64_t> times = line.sent_at_ns();
    ASSERT_EQ(times.size(), line.sent().size());
    EXPECT_EQ(times[2], 0) << "each byte with the time it was sent";
    EXPECT_EQ(times[14], 0);
    EXPECT_EQ(times[15], int64_t(2000 * 1e6));
}

TEST(ScriptedLine, HeadlessWiresEveryComPortToOne) {
    pc::Headless h;
    for (int port = 1; port <= 4; ++port) EXPECT_NE(h.line(port), nullptr) << port;
    // Sent on port 2 alone, to show that ports 1 and 2 do not share a line.
    h.line(2)->send('x');
    EXPECT_EQ(h.sent(2), "x");
    EXPECT_EQ(h.sent(1), "");
}

} // namespace
