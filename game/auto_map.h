// Auto-mapping: reading a sector display as it arrives and writing what it shows into the map.
//
// After a move or a display request at the command prompt the game shows the sector: a line
// "Sector " with its number, a line "Port " naming the port and its class, a line "Warps lead to "
// with the neighbours. auto_map_sector reads those lines as they arrive (through the receive loops
// of game/pumps.h, so the player sees them and can break off), makes the sector the current one
// and, when the map holds it, centres the map window on it. With AUTOMAP on it also writes the
// port's class mark after the sector's number and, with six warps or more, the first six
// neighbours' numbers into the six cells around it, direction 1 first; cells that already agree are
// left.
#pragma once

// Reads the sector display that follows the command just typed, up to its warps; returns early
// when the game refuses the move, the sector is not on the map, or the player breaks off.
void auto_map_sector();
