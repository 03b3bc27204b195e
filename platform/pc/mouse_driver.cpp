#include "platform/pc/mouse_driver.h"

#include <algorithm>

namespace pc {

MouseDriver::MouseDriver(TextVideo& video) : video_(video) {}

void MouseDriver::reset() {
    x_ = width_px / 2;
    y_ = height_px / 2;
    counter_ = -1;
    software_ = true;
    screen_mask_ = 0x77FF;
    cursor_mask_ = 0x7700;
    redraw();
}

MouseDriver::Status MouseDriver::status() {
    // Field by field: asked at every pass of the program's loop, and a sanitizer build copies and
    // compares a whole six-byte struct through calls of its own.
    const uint16_t x = uint16_t(x_);
    const uint16_t y = uint16_t(y_);
    unchanged_ = buttons_ == last_buttons_ && x == last_x_ && y == last_y_;
    last_buttons_ = buttons_;
    last_x_ = x;
    last_y_ = y;
    seen_ = true;
    return Status{buttons_, x, y};
}

void MouseDriver::define_text_cursor(uint16_t type, uint16_t screen_mask, uint16_t cursor_mask) {
    // Type 1 is the hardware cursor, which this adapter does not model: nothing is drawn.
    software_ = type == 0;
    screen_mask_ = screen_mask;
    cursor_mask_ = cursor_mask;
    redraw();
}

void MouseDriver::report(int x, int y, uint16_t buttons) {
    x_ = std::clamp(x, 0, width_px - 1);
    y_ = std::clamp(y, 0, height_px - 1);
    buttons_ = buttons & 7;
    seen_ = false;
    redraw();
}

void MouseDriver::redraw() {
    TextVideo::Pointer p;
    p.shown = visible() && software_;
    p.row = y_ / cell_px;
    p.col = x_ / cell_px;
    p.screen_mask = screen_mask_;
    p.cursor_mask = cursor_mask_;
    video_.set_pointer(p);
}

} // namespace pc
