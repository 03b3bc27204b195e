// Screen primitives over the video BIOS. Each operation is the one request (or two: a cursor move
// and a write) that the BIOS offers for it; nothing is buffered, so what a caller writes is in
// text memory at once and can be read back with screen_char_at.
#include "console/screen.h"

#include "platform/pc.h"

int16_t text_attr = 0;

namespace {

// The one slot of save_screen_cursor: a second save overwrites the first.
int16_t saved_cursor_row = 0;
int16_t saved_cursor_col = 0;

// The BIOS takes bytes; positions outside the screen are the platform's to clip.
uint8_t byte_of(int16_t value) {
    return static_cast<uint8_t>(value);
}

} // namespace

void reset_screen_state() {
    text_attr = 0;
    saved_cursor_row = 0;
    saved_cursor_col = 0;
}

// Only the low three bits name a text mode this program knows; a graphics mode such as 13h reads
// as its text-mode cousin, so setting it again lands in a text mode.
int16_t get_video_mode() {
    return static_cast<int16_t>(pc::bios_get_video_mode() & 7);
}

void set_video_mode(int16_t mode) {
    pc::bios_set_video_mode(byte_of(mode & 7));
}

// Setting the current mode again is the BIOS's way of clearing every page.
void reset_video_mode() {
    set_video_mode(get_video_mode());
}

void set_cursor(int16_t page, int16_t row, int16_t col) {
    pc::bios_set_cursor(byte_of(page), byte_of(row), byte_of(col));
}

void save_screen_cursor() {
    uint8_t row = 0;
    uint8_t col = 0;
    pc::bios_get_cursor(0, row, col);
    saved_cursor_row = row;
    saved_cursor_col = col;
}

void restore_screen_cursor() {
    set_cursor(0, saved_cursor_row, saved_cursor_col);
}

void put_char_at(int16_t page, int16_t row, int16_t col, uint8_t ch) {
    set_cursor(page, row, col);
    pc::bios_write_char_attr(ch, byte_of(page), byte_of(text_attr), 1);
}

// Cell by cell, so every character costs a cursor move; page 0's cursor is put back afterwards
// whichever page was written. Nothing is clipped at the right edge: the caller keeps to the row.
void put_string_at(int16_t page, int16_t row, int16_t col, const char* text) {
    save_screen_cursor();
    for (const char* p = text; *p != '\0'; ++p) {
        put_char_at(page, row, col, static_cast<uint8_t>(*p));
        ++col;
    }
    restore_screen_cursor();
}

void write_char_attr(uint8_t ch, uint8_t attr) {
    pc::bios_write_char_attr(ch, 0, attr, 1);
}

void write_char(uint8_t ch) {
    write_char_attr(ch, byte_of(text_attr));
}

void set_video_page(int16_t page) {
    pc::bios_select_page(byte_of(page));
}

// The freed lines are always blanked in light grey on black, whatever text_attr holds, so a
// scroll never spreads a status colour over the window.
void scroll_region(int16_t top, int16_t bottom, int16_t left, int16_t right, int16_t lines) {
    constexpr uint8_t blank_attr = 7;
    if (lines >= 0) {
        pc::bios_scroll_up(byte_of(lines), blank_attr, byte_of(top), byte_of(left), byte_of(bottom),
                           byte_of(right));
    } else {
        pc::bios_scroll_down(byte_of(static_cast<int16_t>(-lines)), blank_attr, byte_of(top),
                             byte_of(left), byte_of(bottom), byte_of(right));
    }
}

uint16_t screen_char_at(int16_t row, int16_t col) {
    constexpr int bytes_per_row = pc::screen_cols * 2;
    return pc::video_memory_word(static_cast<uint16_t>(row * bytes_per_row + col * 2));
}
