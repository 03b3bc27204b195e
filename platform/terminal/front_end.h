// The terminal front end: the virtual PC on the user's own terminal.
//
// Until the program first uses the screen, the keyboard or the mouse, its standard output and
// error are the real streams and standard input is read as lines, so the usage text, fatal errors
// and the map-file question can be piped; what it prints on the way to the screen is sorted by
// early_output.h. Then the terminal becomes the PC's screen: standard input and output when both
// are the terminal, /dev/tty when either is redirected (terminal_device.h). The shown page is
// drawn when the program goes idle, or every 16 ms at most while it is busy, copying only the
// cells that changed since the last frame (frame_diff.h) through curses (curses_screen.h); the
// terminal's bytes go through the key decoder to the machine's keyboard and mouse
// (input_pump.h). SIGINT, SIGTERM and SIGHUP are the break; a resize redraws (signals.h). At the
// end the terminal is restored and what the program printed last appears on the normal screen
// (closing_text.h), its standard error after it.
#pragma once

#include <memory>

#include "platform/pc/front_end.h"

namespace pc {

// Installs the signal handlers at once, so a break before the screen starts is not lost.
std::unique_ptr<FrontEnd> make_terminal_front_end();

} // namespace pc
