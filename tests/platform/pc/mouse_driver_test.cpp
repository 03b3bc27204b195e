// The mouse driver: the show/hide counter, the status, and the software text cursor drawn into
// page 0's text memory.
#include <gtest/gtest.h>

#include "platform/headless/headless.h"
#include "platform/pc.h"
#include "platform/pc/machine.h"
#include "platform/pc/mouse_driver.h"

namespace {

// Checks the mouse driver on two levels. Scripted pointer moves run under a Headless harness and
// are judged by the words found in page 0's text memory, while the counter, clamping and buttons
// are tested partly on a MouseDriver built directly over a TextVideo. In the scripted drawing
// tests a reset comes first, then the cursor masks; the test then polls until the script has
// brought the pointer to a cell before it looks at memory.
uint16_t word_at(int row, int col) {
    return pc::video_memory_word(uint16_t(row * 160 + col * 2));
}

void put(int row, int col, uint8_t ch, uint8_t attr) {
    pc::bios_set_cursor(0, uint8_t(row), uint8_t(col));
    pc::bios_write_char_attr(ch, 0, attr, 1);
}

// Polls the status until the pointer is at the cell (the script moves it once the driver is reset,
// since a reset centres the pointer).
void wait_for_pointer(int row, int col) {
    uint16_t b = 0, x = 0, y = 0;
    // Positions come in pixels, 8 to a cell each way, so cell (5, 10) is x 80, y 40. The loop has
    // no other exit: the script must bring the pointer to this very cell.
    do pc::mouse_driver_status(b, x, y);
    while (x != col * 8 || y != row * 8);
}

// The program's pointer: character 24 in attribute 9 over whatever is beneath.
void define_arrow() {
    // The first mask is ANDed with the cell and the second XORed in, so a zero first mask leaves
    // exactly 0x0918.
    pc::mouse_driver_text_cursor(0, 0x0000, 0x0918);
}

TEST(MouseDriver, PointerStandsInTextMemoryWhileShown) {
    pc::Headless h;
    h.wait_ms(1).mouse(5, 10);
    h.run([] {
        put(5, 10, '7', 2);
        pc::mouse_driver_reset();
        define_arrow();
        wait_for_pointer(5, 10);
        EXPECT_EQ(word_at(5, 10), 2 * 256 + '7') << "hidden after reset";
        pc::mouse_driver_show();
        EXPECT_EQ(word_at(5, 10), 0x0918);
        pc::mouse_driver_hide();
        EXPECT_EQ(word_at(5, 10), 2 * 256 + '7') << "hide restores the cell";
    });
}

TEST(MouseDriver, MovingRestoresTheOldCellAndDrawsAtTheNew) {
    pc::Headless h;
    // The 10 ms pause lets the polling see the pointer at (1, 1) before it moves on.
    h.wait_ms(1).mouse(1, 1).wait_ms(10).mouse(2, 3);
    h.run([] {
        put(1, 1, 'a', 7);
        put(2, 3, 'b', 7);
        pc::mouse_driver_reset();
        define_arrow();
        pc::mouse_driver_show();
        wait_for_pointer(1, 1);
        EXPECT_EQ(word_at(1, 1), 0x0918);
        wait_for_pointer(2, 3);
        EXPECT_EQ(word_at(1, 1), 0x0700 + 'a');
        EXPECT_EQ(word_at(2, 3), 0x0918);
    });
}

TEST(MouseDriver, WritingUnderThePointerIsKept) {
    pc::Headless h;
    h.wait_ms(1).mouse(4, 4).wait_ms(10).mouse(9, 9);
    h.run([] {
        pc::mouse_driver_reset();
        pc::mouse_driver_text_cursor(0, 0x77FF, 0x7700); // the driver's inverting cursor
        pc::mouse_driver_show();
        wait_for_pointer(4, 4);
        put(4, 4, 'N', 0x1E);
        // Attribute 0x1E becomes 0x16 under the mask and 0x61 after the XOR; the character passes
        // unchanged.
        EXPECT_EQ(word_at(4, 4), ((0x1E00 + 'N') & 0x77FF) ^ 0x7700) << "drawn over the new cell";
        wait_for_pointer(9, 9);
        EXPECT_EQ(word_at(4, 4), 0x1E00 + 'N') << "the written cell shows once the pointer left";
    });
    EXPECT_EQ(h.stored_cell(0, 9, 9).ch, ' ');
    EXPECT_NE(h.cell(0, 9, 9).attr, 7) << "the harness shows memory, pointer included";
}

TEST(MouseDriver, ShowAndHideCount) {
    pc::TextVideo video;
    pc::MouseDriver mouse(video);
    mouse.reset();
    EXPECT_FALSE(mouse.visible());
    mouse.show();
    EXPECT_TRUE(mouse.visible());
    mouse.show(); // the counter stops at 0
    mouse.hide();
    EXPECT_FALSE(mouse.visible());
    // The counter goes from -1 to -2 here, so the next show only reaches -1, still hidden.
    mouse.hide();
    mouse.show();
    EXPECT_FALSE(mouse.visible()) << "two hides need two shows";
    mouse.show();
    EXPECT_TRUE(mouse.visible());
    mouse.reset();
    EXPECT_FALSE(mouse.visible());
    EXPECT_EQ(mouse.counter(), -1);
}

TEST(MouseDriver, StatusReportsButtonsAndClampedPosition) {
    pc::TextVideo video;
    pc::MouseDriver mouse(video);
    mouse.reset();
    pc::MouseDriver::Status s = mouse.status();
    EXPECT_EQ(s.x, 320);
    EXPECT_EQ(s.y, 100);
    // Bit 0x40 is no button and is dropped, leaving 1 + 4; the position is held to 0..199
    // downwards.
    mouse.report(-5, 900, pc::mouse_button::left | pc::mouse_button::middle | 0x40);
    s = mouse.status();
    EXPECT_EQ(s.buttons, 5);
    EXPECT_EQ(s.x, 0);
    EXPECT_EQ(s.y, 199);
    EXPECT_FALSE(mouse.status_unchanged());
    mouse.status();
    EXPECT_TRUE(mouse.status_unchanged());
}

TEST(MouseDriver, HeldButtonIsReportedOnEveryPoll) {
    pc::Headless h;
    h.mouse(0, 0, pc::mouse_button::left).wait_ms(100).mouse(0, 0, 0);
    int held_polls = 0;
    h.run([&] {
        uint16_t b = 1, x, y;
        while (b) {
            pc::mouse_driver_status(b, x, y);
            held_polls += b == 1;
        }
    });
    EXPECT_GT(held_polls, 1);
    // The loop ends only on seeing the release, so the clock stands near the scripted 100 ms.
    EXPECT_NEAR(h.virtual_ms(), 100, 1);
}

} // namespace
