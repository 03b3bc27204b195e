// The program's spine: the entry point with its start-up order, the loop that alternates between
// terminal mode and game mode, terminal mode itself, and the orderly shutdown.
#pragma once

#include <cstdint>

// On (-1): the mode loop runs terminal_mode_loop; off (0): game_mode_loop.
extern int16_t terminal_mode;

// The entry point: start-up, then the mode loop. Never returns (the program ends by pc::dos_exit).
[[noreturn]] void navigor_main(int argc, char** argv);

void terminal_mode_loop();

// The orderly end: also the break handler. Never returns.
[[noreturn]] void shutdown();
