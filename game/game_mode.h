// Game mode: the screen layout, the remote side's text in the terminal window, and the reaction
// chain run on every line a CR ends.
//
// Entering game mode clears the screen and draws the terminal window's frame with the status line
// over its top, then the banner inside. Each pass of the loop polls the mouse actions (a click on
// a number), takes one received byte into the window and into incoming_line, and runs one key as
// a command key. When a CR ends a line, the reaction chain (a table of line beginnings, tried in
// order, the first that holds acting) hands the line to what it belongs to: the command prompt to
// auto-mapping, the port's prices and the player's offer to the haggling assistant, the first
// line naming a sector to the map window and the opening command, "Returning to" back to terminal
// mode, and NO CARRIER (once a sector is known) to the orderly shutdown.
#pragma once

#include "common/game_state.h"

// Runs game mode until terminal_mode is turned on again (by "Returning to", or F4 closing the map
// window), then gives the screen back with the line that ended it as plain text.
void game_mode_loop();
