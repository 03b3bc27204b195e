// The mouse driver (interrupt 33h) in 80 x 25 text mode: a virtual screen of 640 x 200 pixels,
// 8 x 8 per text cell, the buttons, the show/hide counter and the software text cursor.
//
// The pointer is visible while the counter is 0: reset sets it to -1 (hidden), show counts up to
// 0 at most, hide counts down without limit, as the driver does. While visible and of the software
// type, the pointer is drawn into page 0's text memory as (cell AND screen mask) XOR cursor mask;
// TextVideo keeps the cell beneath, so hiding or moving the pointer shows it again.
#pragma once

#include <cstdint>

#include "platform/pc/text_video.h"

namespace pc {

class MouseDriver {
  public:
    static constexpr int width_px = 640;
    static constexpr int height_px = 200;
    static constexpr int cell_px = 8;

    explicit MouseDriver(TextVideo& video);

    void reset(); // 00h
    // 01h and 02h. A program hides the pointer around every write to the screen and shows it
    // again: only a change between shown and hidden reaches the text memory, and then only as
    // that, since the pointer's cell and masks are there already.
    void show() {
        if (counter_ < 0 && ++counter_ == 0) video_.show_pointer(software_);
    }
    void hide() {
        // A counter this low means a caller hides without ever showing; stop before it wraps.
        if (counter_ > -30000 && --counter_ == -1) video_.show_pointer(false);
    }
    // 03h: the buttons (bit 0 left, 1 right, 2 middle) and the position.
    struct Status {
        uint16_t buttons;
        uint16_t x;
        uint16_t y;
        bool operator==(const Status&) const = default;
    };
    Status status();
    void define_text_cursor(uint16_t type, uint16_t screen_mask, uint16_t cursor_mask); // 0Ah

    // What the mouse reports (from the front end), clamped to the virtual screen.
    void report(int x, int y, uint16_t buttons);

    // Whether the last report has been read by a status request (the headless script waits for
    // that before the next report, so a click is never pressed and released unseen).
    bool report_seen() const { return seen_; }
    // Whether status() gave the same as the status request before it.
    bool status_unchanged() const { return unchanged_; }
    bool visible() const { return counter_ == 0; }
    int counter() const { return counter_; }

  private:
    void redraw();

    TextVideo& video_;
    int x_ = width_px / 2;
    int y_ = height_px / 2;
    uint16_t buttons_ = 0;
    int counter_ = -1;
    bool software_ = true;
    uint16_t screen_mask_ = 0x77FF; // the driver's default: the cell with its colours inverted
    uint16_t cursor_mask_ = 0x7700;
    bool seen_ = true;
    bool unchanged_ = false;
    // What the last status request gave (none yet: no status is all ones).
    uint16_t last_buttons_ = 0xFFFF;
    uint16_t last_x_ = 0xFFFF;
    uint16_t last_y_ = 0xFFFF;
};

} // namespace pc
