// The scanner over work_line: numbers (runs of digits) and words (runs between separators).
//
// Every scan starts at scan_cursor and leaves it after what it took, or resting on the NUL or LF
// that ended the line. token keeps at most 99 characters: a longer run is cut there, but the
// cursor still moves past the whole run, so the next scan starts after it.
#pragma once

#include <cstdint>

int16_t next_number_token();
int16_t next_word_token();
int16_t is_separator(uint8_t ch);
// The value of the digits in token as a signed 16-bit number: the decimal value wrapped modulo
// 65536, as the program's figures and sector numbers are 16-bit; an empty token is 0.
int16_t token_value();
// The next line of the map file open as handle into work_line (at most 199 characters, LF kept).
// Gives the number of bytes taken, which differs from the text's length when the line held a NUL.
int16_t read_map_line(int handle);
