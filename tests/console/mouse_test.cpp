// The mouse snapshot and the number under the pointer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/mouse.h"
#include "console/screen.h"
#include "platform/headless/headless.h"
#include "tests/support/program_at_start.h"

namespace {

// Points the pointer at a cell, a few pixels inside it, as the driver would report it.
void point_at(int16_t row, int16_t col) {
    mouse_x = static_cast<int16_t>(col * 8 + 5);
    mouse_y = static_cast<int16_t>(row * 8 + 3);
}

using Mouse = test_support::ProgramAtStart;

TEST_F(Mouse, PickScreenNumber) {
    struct Case {
        const char* name;
        std::string line;      // row 7 from column 0
        std::string next_line; // row 8 from column 0
        int16_t col;
        int32_t number;
    };
    const std::string at_end = std::string(75, ' ') + "12345"; // digits in columns 75 to 79
    const Case cases[] = {
        {"on the 7 of 472", "Warps to 472 now", "", 10, 472},
        {"on the 4", "Warps to 472 now", "", 9, 472},
        {"on the 2", "Warps to 472 now", "", 11, 472},
        {"on the blank before", "Warps to 472 now", "", 8, 472},
        {"on the blank after", "Warps to 472 now", "", 12, 0},
        {"on the blank after, a number follows", "Warps to 472 83", "", 12, 83},
        {"on a letter", "Warps to 472 now", "", 1, 0},
        {"a number at column 0", "9315 is here", "", 2, 9315},
        {"a single digit at column 0", "7", "", 0, 7},
        {"25 digits: the first 19 count", "0000000000000000123456789", "", 20, 123},
        {"25 digits too large for 32 bits", std::string(25, '9'), "", 3, 0},
        {"the largest 32-bit value", "x 2147483647", "", 5, 2147483647},
        {"one more than fits", "x 2147483648", "", 5, 0},
        {"a number ending in column 79", at_end, "678", 77, 12345},
        {"a blank in column 79", std::string(79, ' '), "55", 79, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pc::Headless h;
        int32_t number = -1;
        h.run([&] {
            set_video_mode(3);
            text_attr = 2;
            put_string_at(0, 7, 0, c.line.c_str());
            put_string_at(0, 8, 0, c.next_line.c_str());
            point_at(7, c.col);
            number = pick_screen_number();
        });
        EXPECT_EQ(number, c.number);
    }
}

// The driver's reset centres the pointer, so the scripted moves come after it.
void poll_until_at(int16_t row, int16_t col) {
    for (int i = 0; i < 100000 && (mouse_y / 8 != row || mouse_x / 8 != col); ++i) mouse_poll();
}

TEST_F(Mouse, PointerGlyphStandsInTextMemoryWhileShown) {
    pc::Headless h;
    h.wait_ms(10).mouse(6, 11);
    uint16_t shown = 0;
    uint16_t hidden = 0;
    int32_t picked_while_shown = -1;
    int32_t picked_after = -1;
    uint16_t after_reset = 0;
    h.run([&] {
        set_video_mode(3);
        mouse_reset();
        mouse_set_text_cursor();
        text_attr = 2;
        put_string_at(0, 6, 10, "472");
        poll_until_at(6, 11);
        mouse_show();
        shown = screen_char_at(6, 11);
        picked_while_shown = pick_screen_number();
        mouse_hide();
        hidden = screen_char_at(6, 11);
        picked_after = pick_screen_number();
        mouse_show();
        mouse_reset(); // the driver's reset takes the pointer off the screen
        after_reset = screen_char_at(6, 11);
    });
    EXPECT_EQ(shown, 0x0918);         // character 24 in light blue on black
    EXPECT_EQ(picked_while_shown, 2); // the glyph hides the 7, so only the 2 is read
    EXPECT_EQ(hidden, 2 * 256 + '7');
    EXPECT_EQ(picked_after, 472);
    EXPECT_EQ(after_reset, 2 * 256 + '7');
}

TEST_F(Mouse, PollReportsButtonsAndPosition) {
    struct Case {
        const char* name;
        uint16_t buttons;
        int16_t left, right, middle;
    };
    const Case cases[] = {
        {"none", 0, 0, 0, 0},
        {"left", pc::mouse_button::left, -1, 0, 0},
        {"right", pc::mouse_button::right, 0, -1, 0},
        {"middle", pc::mouse_button::middle, 0, 0, -1},
        {"left and right", pc::mouse_button::left | pc::mouse_button::right, -1, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pc::Headless h;
        h.wait_ms(10).mouse(24, 79, c.buttons);
        mouse_x = mouse_y = 0; // the last row's snapshot
        h.run([] {
            mouse_reset();
            poll_until_at(24, 79);
        });
        EXPECT_EQ(mouse_left_down, c.left);
        EXPECT_EQ(mouse_right_down, c.right);
        EXPECT_EQ(mouse_middle_down, c.middle);
        EXPECT_EQ(mouse_x / 8, 79);
        EXPECT_EQ(mouse_y / 8, 24);
    }
}

TEST_F(Mouse, HeldButtonIsSeenOnEveryPollUntilReleased) {
    pc::Headless h;
    h.wait_ms(10).mouse(3, 4, pc::mouse_button::left).wait_ms(200).mouse(3, 4, 0);
    std::vector<int16_t> seen;
    h.run([&] {
        mouse_reset();
        poll_until_at(3, 4);
        // Poll until the release has been seen for a while; the virtual clock moves on to the
        // release only once the polls find nothing new.
        int after_release = 0;
        while (after_release < 3 && seen.size() < 100000) {
            mouse_poll();
            seen.push_back(mouse_left_down);
            if (mouse_left_down == 0) ++after_release;
        }
    });
    ASSERT_GE(seen.size(), 4u);
    EXPECT_EQ(seen.front(), -1);
    size_t first_release = 0;
    while (first_release < seen.size() && seen[first_release] == -1) ++first_release;
    EXPECT_GE(first_release, 2u); // held across more than one poll
    for (size_t i = first_release; i < seen.size(); ++i) EXPECT_EQ(seen[i], 0) << i;
    EXPECT_EQ(mouse_x / 8, 4);
    EXPECT_EQ(mouse_y / 8, 3);
}

} // namespace
