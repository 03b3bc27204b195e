// F6: where a sector lies on the map relative to the player's.
//
// Asks for a sector number in the terminal window, centres the map window (if open) on that
// sector, and prints how many map rows north or south and map columns east or west of the
// player's sector it lies; then shows the game's current line again.
#pragma once

void sector_distance_query();
