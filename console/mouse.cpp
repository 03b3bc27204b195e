// The mouse, polled only: the driver is reset and its text pointer defined once at start-up, and
// mouse_poll takes a snapshot of the buttons and the position (8 virtual pixels per text cell).
#include "console/mouse.h"

#include "platform/pc.h"

int16_t mouse_left_down = 0;
int16_t mouse_right_down = 0;
int16_t mouse_middle_down = 0;
int16_t mouse_x = 0;
int16_t mouse_y = 0;

void reset_mouse_state() {
    mouse_left_down = 0;
    mouse_right_down = 0;
    mouse_middle_down = 0;
    mouse_x = 0;
    mouse_y = 0;
}

namespace {

// The software text cursor: each cell under the pointer shows as (cell AND screen mask) XOR
// cursor mask, so with these masks the pointer is character 24 (an up arrow) in light blue on
// black, hiding the cell beneath.
constexpr uint16_t software_cursor = 0;
constexpr uint16_t pointer_screen_mask = 0x0000;
constexpr uint16_t pointer_cursor_mask = 0x0918;

constexpr uint16_t left_button_bit = 1;
constexpr uint16_t right_button_bit = 2;
constexpr uint16_t middle_button_bit = 4;

int16_t flag_of(bool on) {
    return on ? -1 : 0;
}

} // namespace

// The driver's answer (present, number of buttons) is not needed: with no mouse, polls simply
// report no button down.
void mouse_reset() {
    pc::mouse_driver_reset();
}

void mouse_set_text_cursor() {
    pc::mouse_driver_text_cursor(software_cursor, pointer_screen_mask, pointer_cursor_mask);
}

void mouse_show() {
    pc::mouse_driver_show();
}

void mouse_hide() {
    pc::mouse_driver_hide();
}

void mouse_poll() {
    uint16_t buttons = 0;
    uint16_t x = 0;
    uint16_t y = 0;
    pc::mouse_driver_status(buttons, x, y);
    mouse_left_down = flag_of((buttons & left_button_bit) != 0);
    mouse_right_down = flag_of((buttons & right_button_bit) != 0);
    mouse_middle_down = flag_of((buttons & middle_button_bit) != 0);
    mouse_x = static_cast<int16_t>(x);
    mouse_y = static_cast<int16_t>(y);
}
