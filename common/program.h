// The program's shared state and entry points: the mode flag every loop looks at, and the orderly
// end that any part may reach (Esc, NO CARRIER, the break). Defined in control/.
#pragma once

#include <cstdint>

// On (-1): the mode loop runs terminal_mode_loop; off (0): game_mode_loop.
extern int16_t terminal_mode;

// The orderly end: also the break handler. Never returns.
[[noreturn]] void shutdown();
// No shutdown under way and breaks not set aside, as at start (control/shutdown.cpp).
void reset_shutdown_state();
