// The scanner over work_line: numbers (runs of digits) and words (runs between separators).
#pragma once

#include <cstdint>

int16_t next_number_token();
int16_t next_word_token();
int16_t is_separator(uint8_t ch);
// The next line of the map file open as handle into work_line (at most 199 characters, LF kept).
void read_map_line(int handle);
