// The line now arriving from the remote side, the tolerant prompt matching (equal length, at most
// one differing character), and the prompt table.
#pragma once

#include <cstddef>
#include <cstdint>

extern char incoming_line[200];
extern char work_line[200];
extern char token[100];
extern int16_t scan_cursor; // index into work_line
extern int16_t quiet;

extern const char* const command_prompt;     // "ZN2 Command? "
extern const char* const computer_prompt;    // "Computer Operation? "
extern const char* const port_sector_prompt; // "What sector number is the port in? "

// A received byte into the line: LF empties it, BS takes its last character back, a NUL changes
// nothing, anything else is appended (a line that has reached 80 characters starts afresh).
void note_incoming(uint8_t ch);
// The line empty.
void clear_incoming_line();
// The line cut to its first length characters (nothing changes when it is shorter).
void cut_incoming_line(size_t length);
// The line set to text (its first 199 characters).
void set_incoming_line(const char* text);
int16_t prompt_match(const char* text, const char* pattern);
int16_t line_is(const char* prompt);
// The lines empty, the cursor at 0 and the echo on, as at start.
void reset_incoming_line_state();
