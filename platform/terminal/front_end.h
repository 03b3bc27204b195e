// The terminal front end: the virtual PC on the user's own terminal (file descriptors 0, 1, 2).
//
// Until the program first uses the screen, the keyboard or the mouse, standard output and error are
// the real streams and standard input is read as lines, so the usage text, fatal errors and the
// map-file question can be piped. Then the terminal becomes the PC's screen (ncursesw): the shown
// page is rendered with its code page 437 glyphs and colours when the program goes idle, or every
// 16 ms at most while it is busy; keys and xterm mouse reports are decoded into keystrokes, the
// shift state and mouse reports (platform/key_decoder.h). SIGINT, SIGTERM and SIGHUP are the
// break; a resize redraws. At the end the terminal is restored and what the program printed last
// (and its standard error) appears on the normal screen.
//
// Curses stays inside terminal_front_end.cpp; this header has no curses types.
#pragma once

#include <memory>

#include "platform/pc/front_end.h"

namespace pc {

// Installs the signal handlers at once, so a break before the screen starts is not lost.
std::unique_ptr<FrontEnd> make_terminal_front_end();

} // namespace pc
