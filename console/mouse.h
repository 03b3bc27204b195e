// The mouse: driver set-up, pointer shown and hidden, a polled snapshot of buttons and position
// (8 virtual pixels per text cell), and the number shown on screen under the pointer.
#pragma once

#include <cstdint>

extern int16_t mouse_left_down;
extern int16_t mouse_right_down;
extern int16_t mouse_middle_down;
extern int16_t mouse_x;
extern int16_t mouse_y;

void mouse_reset();
void mouse_set_text_cursor();
void mouse_show();
void mouse_hide();
void mouse_poll();
int32_t pick_screen_number();
// No button down and the pointer at 0, 0, as before the first poll.
void reset_mouse_state();
