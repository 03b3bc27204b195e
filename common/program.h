// The program's shared state and entry points: the mode flag every loop looks at, and the orderly
// end that any part may reach (Esc, NO CARRIER, the break). Defined in control/.
//
// common/ is the floor beneath the program's folders. It declares what several subsystems share
// (the settings, the mode flag and shutdown, the line arriving from the game and the scanner over
// it, the current sector, the map views' state, the reset of all state) while each definition
// stays with the subsystem it belongs to, as each header says; so a subsystem includes only
// common/ and the folders beneath its own, never one above.
#pragma once

#include <cstdint>

// On (-1): the mode loop runs terminal_mode_loop; off (0): game_mode_loop.
extern int16_t terminal_mode;

// The orderly end: also the break handler. Never returns.
[[noreturn]] void shutdown();
// No shutdown under way and breaks not set aside, as at start (control/shutdown.cpp).
void reset_shutdown_state();
