// The capture file's side of term_putc: the byte goes to the file first, and a write error is
// reported only after the byte has taken its place in the window.
#pragma once

#include <cstdint>

// Writes ch to save_file while capturing; false when the file refused it.
bool capture_byte(uint8_t ch);
// Turns capturing off after a refused write and says so, once, in the window and the status.
void stop_capture_after_write_error();
// Capture off and no file open, as at start.
void reset_capture_state();
