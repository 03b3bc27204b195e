// The input pump between the key decoder and the machine: keys at the program's pace, mouse motion
// folded, a click seen pressed before it is seen released, and the bell at a full queue. The
// machine is a fake that records what it was given.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/terminal/input_pump.h"

namespace {

using pc::InputPump;

constexpr int64_t ms = 1'000'000;

class FakeMachine final : public pc::InputTarget {
  public:
    bool keyboard_full() override { return int(keys_held) >= keyboard_room; }
    void key_arrived(uint16_t keystroke) override {
        ++keys_held;
        log.push_back("key " + hex(keystroke, 4));
    }
    void shift_state(uint8_t flags) override { log.push_back("shift " + hex(flags, 2)); }
    void mouse_report(int col, int row, uint16_t buttons) override {
        log.push_back("mouse " + std::to_string(col) + " " + std::to_string(row) + " " +
                      std::to_string(buttons));
        report_seen = false;
    }
    bool mouse_report_seen() override { return report_seen; }
    void bell() override { log.push_back("bell"); }

    // Everything logged since the last call.
    std::vector<std::string> taken() { return std::exchange(log, {}); }

    int keyboard_room = 16;
    int keys_held = 0;
    bool report_seen = false;
    std::vector<std::string> log;

  private:
    static std::string hex(unsigned value, int digits) {
        char text[8];
        std::snprintf(text, sizeof text, "%0*X", digits, value);
        return text;
    }
};

void feed(InputPump& pump, FakeMachine& m, std::string_view bytes, int64_t now) {
    pump.feed(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), now, m);
}

using Log = std::vector<std::string>;

TEST(InputPump, KeysWaitForRoomInTheKeyboardQueue) {
    InputPump pump;
    FakeMachine m;
    m.keyboard_room = 2;
    feed(pump, m, "abc", 0);
    EXPECT_TRUE(pump.deliver(0, m));
    EXPECT_EQ(m.taken(), (Log{"key 1E61", "key 3062"}));
    EXPECT_TRUE(pump.pending());
    EXPECT_FALSE(pump.deliver(1 * ms, m)) << "the keyboard is still full";
    m.keys_held = 0; // the program read its keys
    EXPECT_TRUE(pump.deliver(2 * ms, m));
    EXPECT_EQ(m.taken(), (Log{"key 2E63"}));
    EXPECT_FALSE(pump.pending());
}

TEST(InputPump, MotionIsFoldedButPressesAndModifiersAreNot) {
    InputPump pump;
    FakeMachine m;
    m.report_seen = true;
    // Three motions with nothing held, then a Shift-motion, then two with the left held.
    feed(pump, m, "\x1b[<35;1;1M\x1b[<35;2;1M\x1b[<35;3;1M\x1b[<39;4;1M\x1b[<0;5;1M\x1b[<32;6;1M",
         0);
    pump.deliver(0, m);
    EXPECT_EQ(m.taken(), (Log{"shift 00", "mouse 2 0 0", "shift 02", "mouse 3 0 0", "shift 00",
                              "mouse 5 0 1"}));
}

TEST(InputPump, AClickInOneReadIsSeenPressedThenReleased) {
    InputPump pump;
    FakeMachine m;
    feed(pump, m, "\x1b[<0;10;5M\x1b[<0;10;5mz", 0);
    pump.deliver(0, m);
    EXPECT_EQ(m.taken(), (Log{"shift 00", "mouse 9 4 1"}));
    EXPECT_EQ(pump.due_ns(), InputPump::button_wait_ns) << "the release waits, and says until when";
    pump.deliver(50 * ms, m);
    EXPECT_EQ(m.taken(), Log{}) << "the key behind the release waits too, in order";

    m.report_seen = true; // the program read the mouse: the release may come
    pump.deliver(60 * ms, m);
    EXPECT_EQ(m.taken(), (Log{"shift 00", "mouse 9 4 0", "key 2C7A"}));
    EXPECT_EQ(pump.due_ns(), InputPump::never);
}

TEST(InputPump, AProgramThatNeverReadsTheMouseGetsTheReleaseLater) {
    InputPump pump;
    FakeMachine m;
    feed(pump, m, "\x1b[<2;1;1M\x1b[<2;1;1m", 0);
    pump.deliver(0, m); // the press, and the release begins to wait
    pump.deliver(InputPump::button_wait_ns - 1, m);
    EXPECT_EQ(m.taken(), (Log{"shift 00", "mouse 0 0 2"}));
    pump.deliver(InputPump::button_wait_ns, m);
    EXPECT_EQ(m.taken(), (Log{"shift 00", "mouse 0 0 0"}));
}

TEST(InputPump, ABareEscWaitsForTheDecodersDelay) {
    InputPump pump;
    FakeMachine m;
    feed(pump, m, "\x1b", 0);
    EXPECT_FALSE(pump.deliver(0, m));
    EXPECT_EQ(pump.due_ns(), pc::KeyDecoder::esc_delay_ns);
    pump.flush(pc::KeyDecoder::esc_delay_ns, m);
    pump.deliver(pc::KeyDecoder::esc_delay_ns, m);
    EXPECT_EQ(m.taken(), (Log{"key 011B"}));
}

TEST(InputPump, AKeyThatFindsTheQueueFullRingsTheBell) {
    InputPump pump;
    FakeMachine m;
    m.keyboard_room = 0; // a program that takes no keys
    const std::string paste(InputPump::max_pending_events, 'a');
    feed(pump, m, paste, 0);
    EXPECT_EQ(m.taken(), Log{});
    feed(pump, m, "b\x1b[<35;1;1M", 0);
    EXPECT_EQ(m.taken(), (Log{"bell"})) << "a key rings; a mouse report is dropped quietly";
    m.keyboard_room = int(InputPump::max_pending_events) + 1;
    pump.deliver(0, m);
    const Log log = m.taken();
    ASSERT_EQ(log.size(), InputPump::max_pending_events);
    EXPECT_EQ(log.back(), "key 1E61") << "what was queued before comes through whole";
}

} // namespace
