// The program's spine: the entry point with its start-up order, the loop that alternates between
// terminal mode and game mode, terminal mode itself, and the orderly shutdown (common/program.h).
#pragma once

#include "common/program.h"

// The entry point: start-up, then the mode loop. Never returns (the program ends by pc::dos_exit).
[[noreturn]] void navigor_main(int argc, char** argv);

void terminal_mode_loop();

// terminal_mode off, as at start; the mode loop turns it on as it begins.
void reset_mode_state();
