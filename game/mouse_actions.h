// The mouse shortcuts of game mode, chosen by what the game is asking at the moment.
#pragma once

void mouse_actions();
