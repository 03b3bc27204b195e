// xterm mouse reports to mouse events: press, release, drag, the modifiers, clamping to the 80 x 25
// screen and malformed reports. Each case feeds its reports in order through one decoder, which
// keeps the held buttons between them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "decoder_support.h"
#include "platform/terminal/key_decoder.h"

namespace {

using namespace decoder_test;
using Events = std::vector<pc::InputEvent>;

// Masks for the shift state expected in an event, combined by OR: Alt with Ctrl is 0x0C. The
// reports number the modifiers differently, adding 4 for Shift, 8 for Alt and 16 for Ctrl to the
// button, so 25 is 16 + 8 + 1, the middle button with both.
constexpr uint8_t shift_key = 0x02, ctrl_key = 0x04, alt_key = 0x08;

struct Case {
    const char* name;
    std::vector<std::string> reports;
    // Empty when the last report must give no event at all, neither mouse nor key.
    Events expected; // what the last report gives
};

TEST(SgrMouse, Reports) {
    // Reports count cells from 1 and events from 0, so 10;5 becomes 9, 4. Buttons 0, 1 and 2
    // become the masks 1, 4 and 2, which add up when held together. Motion adds 32, and 35 is
    // motion with no button. The X10 form sends each value as a character 32 higher: '!' is 33,
    // column 1.
    const std::vector<Case> cases = {
        {"left press", {"\x1b[<0;10;5M"}, {mouse(9, 4, 1)}},
        {"left release", {"\x1b[<0;10;5M", "\x1b[<0;10;5m"}, {mouse(9, 4, 0)}},
        {"right press", {"\x1b[<2;1;1M"}, {mouse(0, 0, 2)}},
        {"middle press", {"\x1b[<1;80;25M"}, {mouse(79, 24, 4)}},
        {"drag with the left held", {"\x1b[<0;10;5M", "\x1b[<32;12;6M"}, {mouse(11, 5, 1)}},
        {"motion with nothing held", {"\x1b[<35;40;12M"}, {mouse(39, 11, 0)}},
        {"motion tells a missed release", {"\x1b[<0;1;1M", "\x1b[<35;2;2M"}, {mouse(1, 1, 0)}},
        {"two buttons held", {"\x1b[<0;3;3M", "\x1b[<2;3;3M"}, {mouse(2, 2, 3)}},
        {"one of two released", {"\x1b[<0;3;3M", "\x1b[<2;3;3M", "\x1b[<0;3;3m"}, {mouse(2, 2, 2)}},
        {"Shift", {"\x1b[<4;7;8M"}, {mouse(6, 7, 1, shift_key)}},
        {"Alt", {"\x1b[<10;7;8M"}, {mouse(6, 7, 2, alt_key)}},
        {"Ctrl", {"\x1b[<16;7;8M"}, {mouse(6, 7, 1, ctrl_key)}},
        {"Alt and Ctrl on the middle", {"\x1b[<25;3;3M"}, {mouse(2, 2, 4, alt_key | ctrl_key)}},
        {"Shift-drag", {"\x1b[<36;9;9M"}, {mouse(8, 8, 1, shift_key)}},
        {"beyond the screen", {"\x1b[<35;200;100M"}, {mouse(79, 24, 0)}},
        {"column and row 0", {"\x1b[<35;0;0M"}, {mouse(0, 0, 0)}},
        {"huge coordinates", {"\x1b[<0;99999999999;99999999M"}, {mouse(79, 24, 1)}},
        {"old X10 press", {"\x1b[M !!"}, {mouse(0, 0, 1)}},
        {"old X10 release", {"\x1b[M !!", "\x1b[M#!!"}, {mouse(0, 0, 0)}},
        // A PC mouse has no wheel: a wheel report changes nothing.
        {"wheel", {"\x1b[<64;5;5M"}, {}},
        {"wheel leaves the buttons",
         {"\x1b[<0;5;5M", "\x1b[<65;5;5M", "\x1b[<32;6;5M"},
         {mouse(5, 4, 1)}},
        {"two numbers", {"\x1b[<0;5M"}, {}},
        {"four numbers", {"\x1b[<0;5;5;5M"}, {}},
        {"an empty number", {"\x1b[<0;;5M"}, {}},
        {"no private marker", {"\x1b[0;5;5M"}, {}},
        {"wrong final byte", {"\x1b[<0;5;5X"}, {}},
        {"cut by a key", {"\x1b[<0;5\r"}, {key(0x1C0D)}},
        {"a marker in the middle", {"\x1b[<0;<5;5M"}, {}},
    };
    for (const Case& c : cases) {
        // A new decoder for each case, or buttons left held by one would show in the next.
        pc::KeyDecoder decoder;
        Events last;
        // Overwritten each time, so what the earlier reports give goes unchecked; they only set up
        // the held buttons.
        for (const std::string& r : c.reports) last = decode(decoder, r);
        EXPECT_EQ(last, c.expected) << c.name;
    }
}

TEST(SgrMouse, AMalformedReportLeavesTheHeldButtons) {
    pc::KeyDecoder decoder;
    decode(decoder, "\x1b[<0;5;5M");
    // The trailing semicolon spoils the report, and its characters must not come out as keys
    // either.
    EXPECT_TRUE(decode(decoder, "\x1b[<0;5;5;M").empty());
    EXPECT_EQ(decode(decoder, "\x1b[<32;6;6M"), (Events{mouse(5, 5, 1)}));
}

} // namespace
