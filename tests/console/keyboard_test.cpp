// Keys and the line editor: the key codes the program acts on, read_line's limits, its
// backspace and its handling of extended keys, and the shift state.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "console/keyboard.h"
#include "console/term_window.h"
#include "console_fixture.h"
#include "platform/headless/headless.h"
#include "platform/pc.h"
#include "tests/support/program_at_start.h"

namespace {

using console_test::cells_text;
using console_test::open_game_window;

namespace ks = pc::keystroke;

using Keyboard = test_support::ProgramAtStart;

// The keystrokes are queued before the run and read back in the same order, so codes[i] belongs to
// cases[i]. A plain key is expected as its character, 97 for 'a'; for Alt-X the low byte is masked
// off and the high byte remains.
TEST_F(Keyboard, KeyCodes) {
    struct Case {
        const char* name;
        uint16_t keystroke;
        uint16_t code;
    };
    const Case cases[] = {
        {"a", ks::of('a'), 97},
        {"Shift-A", ks::of('A'), 65},
        {"F1", ks::f(1), key::f1},
        {"F10", ks::f(10), key::f10},
        {"Up", ks::up, key::up},
        {"PgDn", ks::pgdn, key::pgdn},
        {"Ctrl-E", ks::ctrl('E'), 5},
        {"Ctrl-B", ks::ctrl('B'), key::ctrl_b},
        {"Esc", ks::esc, 27},
        {"Enter", ks::enter, key::enter},
        {"Backspace", ks::backspace, key::backspace},
        {"Alt-X", ks::alt('X'), uint16_t(ks::alt('X') & 0xFF00)},
    };
    pc::Headless h;
    for (const Case& c : cases) h.key(c.keystroke);
    std::vector<uint16_t> codes;
    int16_t waiting_after = 0;
    h.run([&] {
        for (size_t i = 0; i < std::size(cases); ++i) codes.push_back(read_key());
        waiting_after = key_available();
    });
    // A read_key that found the queue empty would end the run early and leave codes short, so the
    // count is asserted before the loop indexes by it.
    ASSERT_EQ(codes.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(codes[i], cases[i].code) << cases[i].name;
    }
    EXPECT_EQ(waiting_after, 0);
}

TEST_F(Keyboard, KeyAvailableIsMinusOneWhileAKeyWaits) {
    pc::Headless h;
    h.key(ks::of('q'));
    // Both start values are the opposite of what is expected, so a run that stored nothing fails
    // the checks.
    int16_t before = 0;
    int16_t after = -1;
    h.run([&] {
        before = key_available();
        read_key();
        after = key_available();
    });
    EXPECT_EQ(before, -1);
    EXPECT_EQ(after, 0);
}

TEST_F(Keyboard, ReadKeyWaitsWhenNothingIsTyped) {
    pc::Headless h;
    const pc::RunResult result = h.run([] { read_key(); });
    EXPECT_TRUE(result.exhausted);
}

// Ctrl-C is seen by the input-status poll and raises the break, whose handler is the orderly
// shutdown; it never arrives as a key.
TEST_F(Keyboard, CtrlCWhileWaitingRaisesTheBreak) {
    pc::Headless h;
    h.key(ks::ctrl_c).key(ks::of('z'));
    const pc::RunResult result = h.run([] {
        // Interrupt 0x23 is the DOS Ctrl-C interrupt. The hook exits with status 1 to tell it
        // apart from the 42 below. The 'z' queued behind Ctrl-C gives a read_key that missed the
        // break something to return, so that failure would show as 42.
        pc::hook_interrupt([] { pc::dos_exit(1); }, 256, 0x23);
        read_key();
        pc::dos_exit(42); // not reached: the key must not be delivered
    });
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.status, 1);
}

struct LineCase {
    const char* name;
    std::vector<uint16_t> keys;
    uint8_t last_char_before; // term_last_char when the line starts
    std::string line;         // the buffer up to its first zero byte
    std::string raw;          // the bytes stored before the terminating zero, when they differ
    std::vector<std::pair<int, std::string>> shown; // row, text from column 2
    int cursor_row;
    int bells;
};

// '\r' becomes the Enter keystroke, so a case can end its line inside the text it passes.
std::vector<uint16_t> keys_of(const std::string& text) {
    std::vector<uint16_t> keys;
    for (char ch : text) keys.push_back(ch == '\r' ? ks::enter : ks::of(ch));
    return keys;
}

// The left side is taken by value: the copy grows and is returned, so the shared bs vector can
// serve several cases unchanged.
std::vector<uint16_t> operator+(std::vector<uint16_t> a, const std::vector<uint16_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST_F(Keyboard, ReadLine) {
    std::string eighty_five;
    // The letters cycle, so a lost or doubled key shows. A buffer of 80 holds 79 characters and
    // the zero; columns 2 to 77 take 76 of them, and the last three, "yza", go to row 21.
    for (int i = 0; i < 85; ++i) eighty_five += char('a' + i % 26);
    const std::string seventy_nine = eighty_five.substr(0, 79);
    const std::vector<uint16_t> bs{ks::backspace};
    const LineCase cases[] = {
        {"the 80th and later keys are ignored",
         keys_of(eighty_five + "\r"),
         0,
         seventy_nine,
         "",
         {{20, seventy_nine.substr(0, 76)}, {21, seventy_nine.substr(76) + " "}},
         22,
         0},
        {"backspace takes the last character back",
         keys_of("xy") + bs + keys_of("z\r"),
         0,
         "xz",
         "",
         {{20, "xz "}},
         21,
         0},
        {"backspace first does nothing", bs + keys_of("ok\r"), 0, "ok", "", {{20, "ok"}}, 21, 0},
        {"Enter first gives the empty line", keys_of("\r"), 0, "", "", {{20, " "}}, 21, 0},
        {"Enter first after a line feed stays", keys_of("\r"), '\n', "", "", {{20, " "}}, 20, 0},
        {"an arrow key stores a zero byte",
         keys_of("ab") + std::vector<uint16_t>{ks::up} + keys_of("c\r"),
         0,
         "ab",
         std::string("ab\0c", 4),
         {{20, std::string("ab\0c", 4)}},
         21,
         0},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.name);
        pc::Headless h;
        for (uint16_t k : c.keys) h.key(k);
        char buffer[80];
        // Filled with a non-zero byte, so the terminating zero must come from read_line.
        std::memset(buffer, '#', sizeof buffer);
        const pc::RunResult result = h.run([&] {
            open_game_window();
            // Set after open_game_window, which clears it to 0. With '\n' here an Enter as first
            // key leaves the cursor on row 20; with 0 it goes on to row 21.
            term_last_char = c.last_char_before;
            read_line(buffer, 80);
        });
        EXPECT_FALSE(result.exhausted);
        EXPECT_EQ(std::string(buffer), c.line);
        const std::string raw = c.raw.empty() ? c.line : c.raw;
        // Compared by length, one byte past the text, because the arrow case holds a zero in the
        // middle: std::string(buffer) stops at "ab" while four bytes and the terminator are
        // stored.
        EXPECT_EQ(std::string(buffer, raw.size() + 1), raw + std::string(1, '\0'));
        for (const auto& [row, text] : c.shown) {
            EXPECT_EQ(cells_text(h, row, 2, 2 + int(text.size()) - 1), text) << "row " << row;
        }
        EXPECT_EQ(term_window.row, c.cursor_row);
        EXPECT_EQ(term_window.col, 2);
        EXPECT_EQ(h.bells(), c.bells);
    }
}

TEST_F(Keyboard, ReadLineHonoursASmallSize) {
    pc::Headless h;
    h.type("abcdef\r");
    char buffer[4] = {'#', '#', '#', '#'};
    h.run([&] {
        open_game_window();
        read_line(buffer, 4);
    });
    // Size 4 leaves room for "abc" and the zero. The keys d, e and f are neither stored nor
    // echoed, so column 5 stays blank.
    EXPECT_EQ(std::string(buffer, 4), std::string("abc\0", 4));
    EXPECT_EQ(cells_text(h, 20, 2, 5), "abc ");
}

TEST_F(Keyboard, ShiftFlags) {
    struct Case {
        const char* name;
        uint8_t flags;
        int16_t stored;
    };
    // The flags share one byte: 34 is 32 for Num Lock plus 2 for left Shift.
    const Case cases[] = {
        {"left Shift with Num Lock", pc::shift_bit::left_shift | pc::shift_bit::num_lock, 34},
        {"Alt", pc::shift_bit::alt, 8},
        {"right Shift", pc::shift_bit::right_shift, 1},
        {"none", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pc::Headless h;
        h.shift(c.flags);
        // -1 is not an expected value, so the "none" row passes only if the 0 is really stored.
        shift_flags = -1;
        h.run([] { read_shift_flags(); });
        EXPECT_EQ(shift_flags, c.stored);
    }
}

} // namespace
