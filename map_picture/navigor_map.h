// navigor-map, the program: a map file as the program loads it, drawn as a picture.
//
//   navigor-map MAPFILE [-o OUT.svg | -o OUT.png] [--sector N] [--title TEXT] [--dark] [--scale K]
//
// It runs on the virtual PC like navigor does (app/navigor_map.cpp gives it the batch front end),
// so the map is read by the same loader with the same limits, text translation, name rule and
// fatal errors; only a file that cannot be opened ends at once ("Could not find %s") instead of
// asking for another name. The SVG goes to standard output, or the picture (SVG or PNG, by the
// name's ending) replaces the file -o names once it is whole. A sector to ring that the map does
// not hold is a warning; the picture is made all the same. Bad arguments give the usage text on
// standard error and status 1; --help gives it on standard output and status 0.
#pragma once

void navigor_map_main(int argc, char** argv);
