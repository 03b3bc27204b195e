// What the program printed at its very end, made fit for the user's own terminal.
//
// The console's bytes are code page 437 with ANSI escapes; once the screen is given back they are
// written to the normal screen as UTF-8 text. Line ends, tabs and backspaces pass; escape
// sequences and other control codes are dropped, so nothing in them can reprogram the terminal.
#pragma once

#include <string>
#include <string_view>

namespace pc {

std::string terminal_closing_text(std::string_view console_bytes);

} // namespace pc
