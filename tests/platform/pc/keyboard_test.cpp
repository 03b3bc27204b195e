// The keyboard BIOS queue, the shift byte, the keystrokes of scripts and Ctrl-C on the DOS input
// status.
#include <gtest/gtest.h>

#include <vector>

#include "platform/headless/headless.h"
#include "platform/pc.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/machine.h"

namespace {

namespace ks = pc::keystroke;

// A keystroke holds the scan code in the high byte and the character in the low one: 'a' is 0x1E
// with 0x61. 'A' shares its scan code and differs only in the character, while Alt and function
// keys have a zero character.
TEST(Keyboard, KeystrokesOfAUsKeyboard) {
    const struct {
        uint16_t given;
        uint16_t expected;
    } cases[] = {
        {ks::of('a'), 0x1E61},       {ks::of('A'), 0x1E41},    {ks::of('1'), 0x0231},
        {ks::of('!'), 0x0221},       {ks::of(' '), 0x3920},    {ks::of('\r'), 0x1C0D},
        {ks::of('\b'), 0x0E08},      {ks::of('\x1b'), 0x011B}, {ks::of('/'), 0x352F},
        {ks::of('\x05'), 0x1205},    {ks::ctrl('e'), 0x1205},  {ks::ctrl('W'), 0x1117},
        {ks::ctrl('c'), ks::ctrl_c}, {ks::alt('x'), 0x2D00},   {ks::alt('1'), 0x7800},
        {ks::alt('0'), 0x8100},      {ks::f(1), 0x3B00},       {ks::f(10), 0x4400},
        {ks::f(11), 0x8500},         {ks::f(12), 0x8600},
    };
    for (const auto& c : cases) EXPECT_EQ(c.given, c.expected) << std::hex << c.expected;
}

// The keys arrive before the program runs, so nothing drains the queue meanwhile. Each has its own
// value, counting up from 0x1E00, so the first and last one read show that the oldest were kept
// and 0x1111 was not.
TEST(Keyboard, QueueIsBoundedAndAFullQueueBeeps) {
    pc::Headless h;
    pc::Machine& m = h.machine();
    for (size_t i = 0; i < pc::Keyboard::capacity; ++i) m.key_arrived(uint16_t(0x1E00 + i));
    EXPECT_EQ(h.bells(), 0);
    m.key_arrived(0x1111); // dropped: the newest keystroke is lost, as on a PC
    EXPECT_EQ(h.bells(), 1);
    std::vector<uint16_t> got;
    h.run([&] {
        // Has no exit: the run ends once the queue is empty and the script has nothing more to
        // bring.
        for (;;) got.push_back(pc::bios_read_key());
    });
    ASSERT_EQ(got.size(), pc::Keyboard::capacity);
    EXPECT_EQ(got.front(), 0x1E00);
    EXPECT_EQ(got.back(), 0x1E00 + pc::Keyboard::capacity - 1);
}

// The queue is a ring: keystrokes taken and pushed while it is nearly full keep their order
// across its end, and the room a taken keystroke leaves is there again.
TEST(Keyboard, QueueKeepsItsOrderAcrossTheRingsEnd) {
    pc::Keyboard kb;
    uint16_t next_in = 1;
    uint16_t next_out = 1;
    for (size_t i = 0; i + 1 < pc::Keyboard::capacity; ++i) ASSERT_TRUE(kb.push(next_in++));
    // Each round fills the last free place, has one more push refused and takes the oldest, so the
    // size returns to capacity - 1. Three times capacity rounds carry the positions around the
    // ring several times. Had a refused 0xFFFF been stored, it would turn up in a later take.
    for (int round = 0; round < 3 * int(pc::Keyboard::capacity); ++round) {
        ASSERT_TRUE(kb.push(next_in++));
        EXPECT_FALSE(kb.push(0xFFFF)) << "full at round " << round;
        EXPECT_EQ(kb.peek(), next_out);
        EXPECT_EQ(kb.take(), next_out++);
        EXPECT_EQ(kb.size(), pc::Keyboard::capacity - 1);
    }
    while (!kb.empty()) EXPECT_EQ(kb.take(), next_out++);
    EXPECT_EQ(next_out, next_in);
    // Numbering started at 1, so 0 cannot be mistaken for a keystroke pushed here.
    EXPECT_EQ(kb.take(), 0) << "an empty queue gives no keystroke";
}

TEST(Keyboard, ReadKeyGivesScanAndCharacter) {
    pc::Headless h;
    h.type("a").key(ks::f(1)).key(ks::up).key(ks::ctrl('e'));
    std::vector<uint16_t> got;
    h.run([&] {
        while (got.size() < 4) got.push_back(pc::bios_read_key());
    });
    EXPECT_EQ(got, (std::vector<uint16_t>{0x1E61, 0x3B00, 0x4800, 0x1205}));
}

TEST(Keyboard, InputStatusTellsWhetherAKeyWaits) {
    pc::Headless h;
    // The delay keeps the queue empty for the first status call, which must give 0; without it the
    // key could already be there.
    h.wait_ms(10).type("q");
    std::vector<int> status;
    h.run([&] {
        status.push_back(pc::dos_input_status());
        while (!pc::dos_input_status()) {
        }
        status.push_back(pc::dos_input_status()); // still there: the status does not take it
        pc::bios_read_key();
        status.push_back(pc::dos_input_status());
    });
    EXPECT_EQ(status, (std::vector<int>{0, 255, 0}));
}

TEST(Keyboard, ShiftFlags) {
    pc::Headless h;
    h.shift(pc::shift_bit::left_shift | pc::shift_bit::num_lock);
    // No shift byte can be -1, so a program that never ran would not pass. The expected 34 is left
    // shift (2) plus Num Lock (32).
    int flags = -1;
    h.run([&] { flags = pc::bios_shift_flags(); });
    EXPECT_EQ(flags, 34);
}

int breaks = 0;
void count_break() {
    ++breaks;
}

// The status call removes a Ctrl-C it finds at the head and raises 0x23. 'x' is ahead of it and is
// read first, and 'y' still comes through afterwards. The loop asks for the status before every
// read, so the read never meets the Ctrl-C.
TEST(Keyboard, CtrlCAtTheHeadRaisesTheBreakInsteadOfBeingAKey) {
    breaks = 0;
    pc::Headless h;
    h.type("x").key(ks::ctrl_c).type("y");
    std::vector<uint16_t> keys;
    h.run([&] {
        pc::hook_interrupt(count_break, 5000, 0x23);
        for (;;) {
            if (pc::dos_input_status()) keys.push_back(pc::bios_read_key() & 0xFF);
        }
    });
    EXPECT_EQ(breaks, 1);
    EXPECT_EQ(keys, (std::vector<uint16_t>{'x', 'y'}));
}

// Nothing is hooked on 0x23, so the default break ends the otherwise endless loop with status 1.
TEST(Keyboard, CtrlCWithoutABreakHandlerEndsTheProgram) {
    pc::Headless h;
    h.key(ks::ctrl_c);
    const pc::RunResult r = h.run([] {
        for (;;) pc::dos_input_status();
    });
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.status, 1);
}

// Only the status call turns Ctrl-C into a break, and this program makes none. With no handler
// hooked, a break would have ended the program and set exited.
TEST(Keyboard, ReadKeyDoesNotLookForCtrlC) {
    pc::Headless h;
    h.key(ks::ctrl_c);
    uint16_t got = 0;
    const pc::RunResult r = h.run([&] { got = pc::bios_read_key(); });
    EXPECT_FALSE(r.exited);
    EXPECT_EQ(got, ks::ctrl_c);
}

} // namespace
