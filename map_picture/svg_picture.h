// The picture of a map as an SVG document, written directly as text.
//
// Text columns and rows become a plane in which a row is √27 / 2 times as tall as a column is wide,
// so the six neighbours of a cell (6 columns along its row, 2 rows and 3 columns across) all lie
// 6 column widths from it and the cells tile as regular hexagons with their points up. Each cell's
// hexagon stands around the middle of its three columns with its number in the centre; numbered
// cells are filled (in their port mark's colour when they have one, the colours of the map views,
// with the mark itself written small below the number), empty cells are drawn faintly; the grid's
// strokes are thin lines where their characters stand, the player's text is small type at its
// columns, and a legend below names the marks. A ringed sector gets a yellow hexagonal ring, the
// colour the views give the sector in their centre.
//
// Every element that a reader of the picture may look for carries a class: "cell numbered" or
// "cell empty" (polygons, with data-row and data-col giving the cell's map position and data-mark
// its mark), "sector" (the numbers), "mark", "text" (the player's), "grid" (the strokes' path),
// "ring", "legend", "title" and "file-name".
#pragma once

#include <string>

#include "map_picture/picture_model.h"

struct PictureOptions {
    std::string title;     // UTF-8 from the command line; none when empty
    std::string file_name; // shown under the title
    bool dark = false;
    double scale = 1.0; // the picture's size: 8 pixels per text column at 1
    bool ringed = false;
    int ring_row = 0;
    int ring_col = 0; // a sector's position
};

struct PictureSize {
    int width_px = 0;
    int height_px = 0;
};

// The size in pixels of the picture that svg_picture draws (its width and height at the scale).
PictureSize picture_size(const PictureModel& picture, const PictureOptions& options);

std::string svg_picture(const PictureModel& picture, const PictureOptions& options);
