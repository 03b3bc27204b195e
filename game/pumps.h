// The receive loops that automations run while they talk to the game: they echo the game's text
// unless quiet is set, keep incoming_line, and let the player break off with Ctrl-B.
#pragma once

#include <cstdint>

int16_t pump_once();
int16_t wait_for_prompt(const char* prompt);
int16_t read_reply_line();
