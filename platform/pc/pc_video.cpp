// The video BIOS requests (interrupt 10h) and page 0's text memory.
#include "platform/pc.h"
#include "platform/pc/request.h"
#include "platform/pc/text_video.h"

namespace pc {

// Only the low three bits of the mode are kept, so 0x83 reads back as 3; both pages are blanked.
void bios_set_video_mode(uint8_t mode) {
    Machine& m = begin_screen_request();
    m.video().set_mode(mode);
    m.note_activity();
}

uint8_t bios_get_video_mode() {
    return begin_screen_request().video().mode();
}

namespace {

// Runs inside screen_request, which has already opened the request, so it must not open another.
void set_cursor(Machine& m, uint8_t page, uint8_t row, uint8_t col) {
    m.video().set_cursor(page, row, col);
    m.note_activity();
}

void write_char_attr(Machine& m, uint8_t ch, uint8_t page, uint8_t attr, uint16_t count) {
    m.video().write_at_cursor(page, ch, attr, count);
    m.note_activity();
}

void scroll(Machine& m, int lines, uint8_t blank_attr, uint8_t top, uint8_t left, uint8_t bottom,
            uint8_t right) {
    // The request names no page; the one shown once the opening is done gets scrolled.
    m.video().scroll(m.video().shown_page(), lines, blank_attr, top, left, bottom, right);
    m.note_activity();
}

} // namespace

void bios_set_cursor(uint8_t page, uint8_t row, uint8_t col) {
    screen_request<set_cursor>(page, row, col);
}

void bios_get_cursor(uint8_t page, uint8_t& row, uint8_t& col) {
    TextVideo& v = begin_screen_request().video();
    // A page other than 0 or 1 gives row 0, column 0.
    row = uint8_t(v.cursor_row(page));
    col = uint8_t(v.cursor_col(page));
}

void bios_select_page(uint8_t page) {
    Machine& m = begin_screen_request();
    // An invalid or already shown page changes nothing, yet still counts as activity.
    m.video().select_page(page);
    m.note_activity();
}

void bios_scroll_up(uint8_t lines, uint8_t blank_attr, uint8_t top, uint8_t left, uint8_t bottom,
                    uint8_t right) {
    // As an int, 200 stays positive and scrolls up; the adapter limits it to the rectangle's
    // height.
    screen_request<scroll>(int(lines), blank_attr, top, left, bottom, right);
}

void bios_scroll_down(uint8_t lines, uint8_t blank_attr, uint8_t top, uint8_t left, uint8_t bottom,
                      uint8_t right) {
    // 0 lines blanks the rectangle whichever way it scrolls.
    screen_request<scroll>(-int(lines), blank_attr, top, left, bottom, right);
}

void bios_write_char_attr(uint8_t ch, uint8_t page, uint8_t attr, uint16_t count) {
    screen_request<write_char_attr>(ch, page, attr, count);
}

// Reads page 0 whichever page is shown; row 1, column 2 is offset 160 + 4 = 164.
uint16_t video_memory_word(uint16_t offset) {
    return begin_screen_request().video().memory_word(offset);
}

} // namespace pc
