// The line now arriving from the remote side, the tolerant prompt matching (equal length, at most
// one differing character), and the prompt table.
#pragma once

#include <cstdint>

extern char incoming_line[200];
extern char work_line[200];
extern char token[100];
extern int16_t scan_cursor; // index into work_line
extern int16_t quiet;

extern const char* const command_prompt;     // "ZN2 Command? "
extern const char* const computer_prompt;    // "Computer Operation? "
extern const char* const port_sector_prompt; // "What sector number is the port in? "

void note_incoming(uint8_t ch);
int16_t prompt_match(const char* text, const char* pattern);
int16_t line_is(const char* prompt);
// The lines empty, the cursor at 0 and the echo on, as at start.
void reset_incoming_line_state();
