// The in-memory map and its file: rows of text as read from the map file (each with its LF if it
// had one, then a NUL), loaded once at start-up and written back at shutdown.
//
// A row whose first byte is NUL is empty, and the first empty row ends the map. The loader fills
// rows 0 to 150 at most, so row 151 always stays empty and every walk that stops at the first empty
// row stops inside the store. Rows never change length: editing and auto-mapping overwrite
// characters in place, never the LF.
#pragma once

#include <cstdint>
#include <string>

inline constexpr int map_rows = 152;
inline constexpr int map_row_bytes = 172;

extern char map_lines[map_rows][map_row_bytes];
// What followed the map's Ctrl-Z in its file, kept as read (the Ctrl-Z included) and written back
// after the map byte for byte; "" when the file ended at its Ctrl-Z, or in a run of them.
extern std::string map_tail;

// An empty map, as before load_map.
void reset_map_store_state();

// The map file must be a regular file; anything else counts as a file that cannot be opened.
void load_map();
// The load of a tool that cannot ask for another name: a file that does not open (or is not a
// regular file) is the fatal error "Could not find %s"; the rest is load_map's.
void load_map_without_asking();
// Replaces the file; where its folder takes no new file, rewrites it in place after a copy of the
// new map has gone to the home folder. A map that cannot be written back goes to a rescue file
// (map/map_rescue.h) before the fatal error.
void save_map();
// Forgets what load_map read: the tail, and the copy that map_changed compares with.
void forget_map_file();
// True when map_lines differs from what load_map read.
bool map_changed();
// The map as a save writes it: the rows in text mode, then the tail untranslated. False on a
// write error.
bool write_map_contents(int handle);
void create_map_template();
int16_t map_line_length(int16_t row);

// The number of characters of a row before its LF (or before its NUL, for a row without LF);
// 0 for an empty row and for any row outside the store.
int16_t map_text_length(int row);
// True for a row from 0 up to the row before the first empty row.
bool is_map_row(int row);
// True when (row, col) holds one of the row's characters other than its LF.
bool is_text_position(int row, int col);
