// Rescue files: where the session's map goes when the map file cannot take it, and the traces of
// earlier runs that start-up names.
//
// A rescue file is named NAME.rescue-YYYYMMDD-HHMMSS after the map file (a numbered suffix, -2 on,
// when that name is taken) and stands beside it, or in the home folder when the map's folder takes
// no new file. At start-up the program says, before the screen is taken, when the map cannot be
// written back, which rescue files earlier runs left beside it, and which of its own saves cut
// short (the program killed while saving) it has kept as rescue files; the same warnings are said
// again after the end, where the closing text or the fatal error goes, since the screen covers
// the first ones at once.
#pragma once

#include <string>

// Writes the map (write_map_contents) to a new rescue file: beside the map, else in the home
// folder, or only in the home folder. Gives its name, or "" when none could be written.
std::string write_rescue_file(bool home_only);
// Start-up, after load_map: finds what there is to say and says it on standard output.
void check_map_file();
// The warnings of check_map_file again, on handle 1 (standard output) or 2 (standard error).
void say_map_warnings(int handle);
// No warnings kept, as at start.
void reset_map_rescue_state();
