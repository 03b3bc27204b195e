// What the picture of a map shows, read from the loaded map (map_lines): its cells, the strokes of
// its grid and the text the player wrote, each at its map position.
//
// A cell is the three columns ending at a sector's position. A run of one to three digits written
// right-aligned in such a stretch (blanks before it) may be a sector's cell; it is one when it lies
// on the lattice of the grid, which is the one of the twelve cosets of the neighbour steps (6
// columns along a row, 2 rows and 3 columns across) that holds the most of them, or when one of
// its six neighbours holds another such number (a patch the player drew off that lattice). On the
// lattice a blank stretch beside a template's "---" is an empty cell. The column after a numbered
// cell may hold its port mark. What is left is either grid (runs made only of - / \ | =) or the
// player's own text, runs of anything else (a number outside a cell among them), so nothing that
// was drawn goes missing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct PictureCell {
    int row = 0;
    int col = 0;        // the cell's last column, the sector's position
    std::string digits; // as written ("" for an empty cell)
    char mark = '\0';   // the port mark after the cell, '\0' when none
};

// A run of one stroke character: '-' and '=' may run along a row; '/', '\' and '|' stand alone.
struct PictureStroke {
    int row = 0;
    int col = 0;
    int length = 1;
    char ch = '-';
};

// A run of the player's text: code page 437 bytes from col on.
struct PictureText {
    int row = 0;
    int col = 0;
    std::string bytes;
};

struct PictureModel {
    int rows = 0; // map rows
    int cols = 0; // the widest row's characters before its LF
    std::vector<PictureCell> numbered;
    std::vector<PictureCell> empty;
    std::vector<PictureStroke> strokes;
    std::vector<PictureText> texts;
};

// Reads map_lines as loaded.
PictureModel read_map_picture();
