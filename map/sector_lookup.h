// Sector numbers and places in the map: finding a sector's number, the six cells around a cell of
// the hex grid, and reading or writing the number in a cell (named by its last column).
#pragma once

#include <cstdint>

int16_t find_sector(int16_t number, int16_t& row, int16_t& col);
void neighbour_position(int16_t direction, int16_t row, int16_t col, int16_t& out_row,
                        int16_t& out_col);
int16_t read_sector_at(int16_t row, int16_t col);
void write_sector_at(int16_t row, int16_t col, int16_t number);
