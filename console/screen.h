// Screen primitives: each operation is one or two video BIOS requests, or one read of page 0's
// text memory. Nothing is buffered. Characters are unsigned codes 0 to 255 everywhere.
#pragma once

#include <cstdint>

// The attribute with which put_char_at, put_string_at and write_char write.
extern int16_t text_attr;

int16_t get_video_mode();
void set_video_mode(int16_t mode);
void reset_video_mode();
void set_cursor(int16_t page, int16_t row, int16_t col);
void save_screen_cursor();
void restore_screen_cursor();
void put_char_at(int16_t page, int16_t row, int16_t col, uint8_t ch);
void put_string_at(int16_t page, int16_t row, int16_t col, const char* text);
void write_char_attr(uint8_t ch, uint8_t attr);
void write_char(uint8_t ch);
void set_video_page(int16_t page);
void scroll_region(int16_t top, int16_t bottom, int16_t left, int16_t right, int16_t lines);
uint16_t screen_char_at(int16_t row, int16_t col);
// text_attr and the saved cursor back to 0, as at start.
void reset_screen_state();
