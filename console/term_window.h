// The terminal window of game mode: the frame, the terminal cursor, the control characters that
// matter (bell, CR, LF, backspace), wrapping and scrolling (keeping the map window out of the
// scroll while it is open), and the F1 capture file.
//
// The console is the program's own screen layer over the video BIOS (screen.h), with the keyboard
// (keyboard.h), the mouse (mouse.h) and standard output (std_output.h) beside it. Game mode draws
// a frame on page 0 and everything the remote side sends goes through term_putc: the capture file
// gets the byte first, exactly as it came, then the window acts on it. Text runs inside the frame
// from its third column; a bell rings, CR goes back to the first text column, LF moves down (a
// second LF in a row is dropped), backspace steps back, and the window wraps at its right edge and
// scrolls at its bottom. While the map window is open the scroll moves only the columns left of it
// for the rows beside it, so the map stays where it is. The terminal cursor is kept here and
// mirrored in the page-0 hardware cursor.
#pragma once

#include <cstdint>

struct TermWindow {
    int16_t top = 0;
    int16_t bottom = 0;
    int16_t left = 0;
    int16_t right = 0;
    int16_t row = 0;
    int16_t col = 0;
};

extern TermWindow term_window;
extern uint8_t term_last_char;
extern int16_t capturing; // 1 on, 0 off
extern int save_file;     // the capture file's handle, -1 while none is open

void term_goto(int16_t row, int16_t col);
void draw_frame(int16_t top, int16_t left, int16_t bottom, int16_t right);
void term_newline();
void term_putc(uint8_t ch);
void term_puts(const char* text);
void term_puts_line(const char* text);
void save_term_cursor();
void restore_term_cursor();
void save_text_attr();
void restore_text_attr();
void toggle_capture();
// Shutdown's first step: close the capture file if it is open.
void close_save_file();
// The window's geometry, its last character and the saved cursor and attribute as at start.
void reset_term_window_state();
