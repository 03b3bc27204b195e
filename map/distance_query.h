// F6: where a sector lies on the map relative to the player's.
#pragma once

void sector_distance_query();
