// The receive loops that automations run while they talk to the game: they echo the game's text
// unless quiet is set, keep incoming_line, and let the player break off with Ctrl-B.
//
// An automation (a port report, a sector scan, the mouse actions that send a move) sends its
// command and then waits for the game's answer in one of these loops. Each pass looks once at the
// line and once at the keyboard, so the game's text keeps flowing into the terminal window (unless
// quiet hides it while the answer is read for a digest) and the player keeps control: the command
// keys still work during the wait, and Ctrl-B breaks the automation off, showing what had arrived
// of the line. The answers all return -1 for "go on" and 0 for "the player broke off".
#pragma once

#include <cstdint>

// One pass: a waiting byte is taken into incoming_line, a waiting key is run as a command key.
// 0 normally, -1 when the key was Ctrl-B.
int16_t pump_once();
// Waits until incoming_line, as each byte arrives, matches prompt (the tolerant match): -1 then,
// 0 when the player broke off first.
int16_t wait_for_prompt(const char* prompt);
// Waits for the CR that ends the game's next line and puts the line into work_line for the
// scanner: -1 then, 0 on Ctrl-B. Keys typed meanwhile go to the game as they are.
int16_t read_reply_line();
