// Where the player is: the sector game mode last saw, shared by the map views, the distance query
// and the reactions. Defined in game/.
#pragma once

#include <cstdint>

extern int16_t current_sector; // 0 until first known

// No sector known, as at start.
void reset_game_state();
