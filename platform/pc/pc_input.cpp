// The keyboard BIOS (interrupt 16h), the DOS input status (21h function 0Bh) and the mouse driver
// (interrupt 33h). Polls that find nothing are idle polls, so a program waiting for input sleeps.
#include "platform/pc.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/mouse_driver.h"
#include "platform/pc/request.h"

namespace pc {

namespace {
constexpr uint8_t ctrl_c = 3;
}

uint16_t bios_read_key() {
    Machine& m = begin_screen_request();
    for (;;) {
        if (!m.keyboard().empty()) {
            m.note_activity();
            return m.keyboard().take();
        }
        m.note_idle_poll();
        m.request();
    }
}

uint8_t bios_shift_flags() {
    Machine& m = begin_screen_request();
    bool changed = false;
    const uint8_t flags = m.keyboard().read_shift(changed);
    if (changed)
        m.note_activity();
    else
        m.note_idle_poll();
    return flags;
}

namespace {

// Out of line, so the status a program polls for every received byte keeps nothing aside.
[[gnu::noinline, gnu::cold]] void take_ctrl_c(Machine& m) {
    m.keyboard().take();
    m.note_activity();
    m.raise_break_now();
}

uint8_t input_status(Machine& m) {
    Keyboard& kb = m.keyboard();
    // DOS checks for Ctrl-C here: it is taken out of the queue and raises the break.
    if (!kb.empty() && (kb.peek() & 0xFF) == ctrl_c) take_ctrl_c(m);
    if (!kb.empty()) {
        m.note_activity();
        return 255;
    }
    m.note_idle_poll();
    return 0;
}

void show_pointer(Machine& m) {
    m.mouse().show();
    m.note_activity();
}

void hide_pointer(Machine& m) {
    m.mouse().hide();
    m.note_activity();
}

void mouse_status(Machine& m, uint16_t* buttons, uint16_t* x, uint16_t* y) {
    const MouseDriver::Status s = m.mouse().status();
    *buttons = s.buttons;
    *x = s.x;
    *y = s.y;
    if (m.mouse().status_unchanged())
        m.note_idle_poll();
    else
        m.note_activity();
}

} // namespace

uint8_t dos_input_status() {
    return screen_request<input_status>();
}

void mouse_driver_reset() {
    Machine& m = begin_screen_request();
    m.mouse().reset();
    m.note_activity();
}

void mouse_driver_show() {
    screen_request<show_pointer>();
}

void mouse_driver_hide() {
    screen_request<hide_pointer>();
}

void mouse_driver_status(uint16_t& buttons, uint16_t& x, uint16_t& y) {
    screen_request<mouse_status>(&buttons, &x, &y);
}

void mouse_driver_text_cursor(uint16_t type, uint16_t screen_mask, uint16_t cursor_mask) {
    Machine& m = begin_screen_request();
    m.mouse().define_text_cursor(type, screen_mask, cursor_mask);
    m.note_activity();
}

} // namespace pc
