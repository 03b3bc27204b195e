// Game mode: the screen layout, the remote side's text in the terminal window, and the reaction
// chain run on every line a CR ends.
#pragma once

#include "common/game_state.h"

void game_mode_loop();
