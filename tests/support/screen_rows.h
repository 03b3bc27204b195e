// Screen checks by whole rows, as a session reads: expect_rows(h, page, first_row, {"...", ...})
// compares rows first_row, first_row + 1, ... of a page of the headless PC with the texts given.
//
// Each text is the whole row as code page 437 bytes with the blanks at its end left off, so a
// row matches only when nothing else stands on it; "" is a blank row. A mismatch is reported at
// the caller's file and line, with every row compared: expected and actual, control bytes and
// bytes above 126 written as \xNN.
#pragma once

#include <initializer_list>
#include <source_location>
#include <string>

namespace pc {
class Headless;
}

namespace test_support {

void expect_rows(const pc::Headless& h, int page, int first_row,
                 std::initializer_list<std::string> rows,
                 std::source_location where = std::source_location::current());

// A row of a page as expect_rows compares it: blanks at its end left off.
std::string trimmed_row(const pc::Headless& h, int page, int row);

// A text row of game mode's terminal window as expect_rows reads it: the frame's sides (columns 0
// and 78) around the margin and the text, which starts at column 2.
std::string framed_row(const std::string& text);

// A row with text beginning at column col, blanks before it.
std::string at_column(int col, const std::string& text);

} // namespace test_support
