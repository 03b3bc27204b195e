// The picture as a PNG: an SVG document drawn by librsvg onto a cairo image of the given size and
// encoded as PNG in memory. The only file that includes librsvg and cairo.
#pragma once

#include <string>

struct PngResult {
    std::string png;   // the PNG file's bytes; empty on failure
    std::string error; // why it failed
};

PngResult png_from_svg(const std::string& svg, int width_px, int height_px);
