// The program's spine: the entry point with its start-up order, the loop that alternates between
// terminal mode and game mode, terminal mode itself, and the orderly shutdown (common/program.h).
//
// Start-up runs in a fixed order, as on the PC: the command line (common/settings.h), the map
// file, the mouse driver, the break and tick hooks, the COM port wired to its line and
// programmed, the screen cleared, the banner, and the wait for a connection (modem/dial.h). Then
// the mode loop runs for good, terminal mode and game mode in turn: terminal mode passes keys to
// the line and the line to standard output until the game's welcome line or F4 turns game mode
// on; game mode (game/game_mode.h) runs until "Returning to" or F4 turns terminal mode on again.
// Every way out (Esc, NO CARRIER, the break and the signals behind it) is the orderly shutdown
// (control/shutdown.cpp), which puts the vectors back in reverse order and writes the map.
#pragma once

#include "common/program.h"

// The entry point: start-up, then the mode loop. Never returns (the program ends by pc::dos_exit).
[[noreturn]] void navigor_main(int argc, char** argv);

// Terminal mode: runs until terminal_mode is turned off (the welcome line, F4); Esc and NO CARRIER
// end the program; a held mouse button keeps sending CR.
void terminal_mode_loop();

// terminal_mode off, as at start; the mode loop turns it on as it begins.
void reset_mode_state();
