// The command line of navigor-map, a table of options, and the run from map file to picture.
#include "map_picture/navigor_map.h"

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/fatal_error.h"
#include "common/settings.h"
#include "common/shown_name.h"
#include "map/map_store.h"
#include "map/sector_lookup.h"
#include "map_picture/picture_model.h"
#include "map_picture/png_raster.h"
#include "map_picture/svg_picture.h"
#include "platform/pc.h"

namespace {

// Turns the arguments into a Request, loads the named map, and writes its picture as SVG or PNG.
// read_command_line looks each option up in a table whose handlers fill the Request, and a bad
// argument ends the run through refuse before a map is opened. navigor_map_main then hands the map
// name to the loader through the shared settings, builds a PictureModel from the loaded lines and
// checks the pixel size before drawing. The SVG text is made in both cases, since the PNG is
// rasterised from it.
constexpr int usage_status = 1;
// The message in take_sector spells this limit out, so the two must change together. Staying
// within it also keeps the later cast to int16_t exact.
constexpr int largest_sector = 32767; // sector numbers are the program's signed 16-bit values
constexpr int largest_side_px = 16384;
// One byte of the field is kept for the terminating NUL.
constexpr size_t name_field_chars = sizeof settings.map_file_name - 1;

constexpr char usage_text[] =
    "Use: navigor-map MAPFILE [-o OUT.svg | -o OUT.png] [--sector N] [--title TEXT]\n"
    "                 [--dark] [--scale K]\n"
    "     Draws the map file as a picture: SVG on standard output, or the file -o names\n"
    "     (SVG or PNG by its ending). --sector rings sector N, --title heads the picture\n"
    "     with TEXT and the file's name, --dark draws for dark backgrounds, --scale\n"
    "     multiplies the size (1: 8 pixels per map column).\n";

// The pointers refer to the argv strings and own nothing. sector counts only when ring is set,
// because 0 is itself an accepted number.
struct Request {
    const char* map_name = nullptr;
    const char* output = nullptr;
    bool png = false;
    bool ring = false;
    int sector = 0;
    const char* title = nullptr;
    bool dark = false;
    double scale = 1.0;
    bool help = false;
};

void say(int handle, const std::string& text) {
    pc::dos_write(handle, text.data(), text.size());
}

[[noreturn]] void refuse(const std::string& problem) {
    say(2, "navigor-map: " + problem + "\n" + usage_text);
    pc::dos_exit(usage_status);
}

// ending in lower case.
bool ends_with_ignoring_case(const char* text, const char* ending) {
    const size_t n = std::strlen(text);
    const size_t k = std::strlen(ending);
    // Without this test n - k would wrap round, both being unsigned. For "Map.PNG" and ".png", n
    // is 7 and k is 4, so the comparison starts at index 3.
    if (n < k) return false;
    for (size_t i = 0; i < k; ++i)
        if (std::tolower(static_cast<unsigned char>(text[n - k + i])) != ending[i]) return false;
    return true;
}

// Each option's action; the message says what is wrong with the value, nullptr when all is well.
using Take = const char* (*)(Request&, const char* value);

const char* take_output(Request& r, const char* value) {
    r.output = value;
    if (ends_with_ignoring_case(value, ".png")) {
        r.png = true;
    } else if (ends_with_ignoring_case(value, ".svg")) {
        // Set explicitly so that with a repeated -o the last one decides the format as well as the
        // name.
        r.png = false;
    } else {
        return "-o names a file ending in .svg or .png";
    }
    return nullptr;
}

const char* take_sector(Request& r, const char* value) {
    char* end = nullptr;
    const long n = std::strtol(value, &end, 10);
    // end must have reached the NUL, so "12x" is refused. A number too large for long comes back
    // as LONG_MAX and fails the upper limit.
    if (!*value || *end || value[0] == '-' || value[0] == '+' || n > largest_sector)
        return "--sector takes a sector number from 0 to 32767";
    r.ring = true;
    r.sector = int(n);
    return nullptr;
}

const char* take_title(Request& r, const char* value) {
    r.title = value;
    return nullptr;
}

const char* take_scale(Request& r, const char* value) {
    char* end = nullptr;
    const double k = std::strtod(value, &end);
    // strtod also accepts "inf" and "nan" and returns infinity on overflow, so the isfinite test
    // is needed beside the sign test.
    if (!*value || *end || !std::isfinite(k) || k <= 0) return "--scale takes a number above 0";
    r.scale = k;
    return nullptr;
}

// An entry fills either take or set. The reader tests take first and calls set only when take is
// null.
struct Option {
    const char* name;
    Take take; // nullptr for a switch
    void (*set)(Request&);
};

constexpr Option options[] = {
    {"-o", take_output, nullptr},
    {"--sector", take_sector, nullptr},
    {"--title", take_title, nullptr},
    {"--scale", take_scale, nullptr},
    {"--dark", nullptr, [](Request& r) { r.dark = true; }},
    {"--help", nullptr, [](Request& r) { r.help = true; }},
    {"-h", nullptr, [](Request& r) { r.help = true; }},
};

const Option* find_option(const char* arg) {
    // Names must match whole, so "--scale=2" is an unknown option.
    for (const Option& o : options)
        if (std::strcmp(o.name, arg) == 0) return &o;
    return nullptr;
}

Request read_command_line(int argc, char** argv) {
    Request r;
    bool options_end = false;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (!options_end && std::strcmp(arg, "--") == 0) {
            // From here on an argument beginning with '-' can be the map file's name. A lone "-"
            // counts as a name even before this.
            options_end = true;
        } else if (!options_end && arg[0] == '-' && arg[1] != '\0') {
            const Option* o = find_option(arg);
            if (!o) refuse("unknown option " + shown_name(arg));
            if (!o->take) {
                o->set(r);
                continue;
            }
            if (i + 1 >= argc) refuse(shown_name(arg) + " needs a value");
            // The next argument is consumed whatever it looks like: "--title --dark" makes
            // "--dark" the title.
            if (const char* problem = o->take(r, argv[++i])) refuse(problem);
        } else if (r.map_name) {
            refuse("one map file at a time (" + shown_name(r.map_name) + ", then " +
                   shown_name(arg) + ")");
        } else {
            r.map_name = arg;
        }
    }
    // Looked at after the whole line is read but before the map name is required, so --help works
    // alone, while a bad argument beside it is still refused.
    if (r.help) {
        say(1, usage_text);
        pc::dos_exit(0);
    }
    if (!r.map_name) refuse("which map file?");
    return r;
}

void write_file(const char* name, const std::string& bytes) {
    const int handle = pc::dos_create_replacing(name, false);
    if (handle < 0) fatal_error("Could not write %s", name);
    bool written = true;
    // Stops at the first byte that fails; the handle is closed either way, and a failed close also
    // counts as a failed write.
    for (size_t i = 0; written && i < bytes.size(); ++i)
        written = pc::dos_write_byte(handle, uint8_t(bytes[i]));
    const bool committed = pc::dos_close(handle);
    if (!written || !committed) fatal_error("Could not write %s", name);
}

} // namespace

void navigor_map_main(int argc, char** argv) {
    const Request r = read_command_line(argc, argv);
    // The loader knows the map by the program's own name field; a cut name would open some other
    // file.
    if (std::strlen(r.map_name) > name_field_chars)
        fatal_error("Map File Name too long (%d max)", int(name_field_chars));
    // Fits because of the length check above, and must come before the load, which takes the name
    // from settings.
    std::strcpy(settings.map_file_name, r.map_name);
    load_map_without_asking();

    // Reads the global map_lines, so the map has to be loaded first.
    const PictureModel picture = read_map_picture();
    PictureOptions look;
    look.title = r.title ? r.title : "";
    look.file_name = r.map_name;
    look.dark = r.dark;
    look.scale = r.scale;
    if (r.ring) {
        int16_t row = 0;
        int16_t col = 0;
        if (find_sector(int16_t(r.sector), row, col)) {
            look.ringed = true;
            look.ring_row = row;
            look.ring_col = col;
        } else {
            say(2, "navigor-map: sector " + std::to_string(r.sector) + " is not on the map\n");
        }
    }
    const PictureSize size = picture_size(picture, look);
    // Applies to SVG as well as PNG. By the usage text's 8 pixels per column, 124 columns at scale
    // 20 come to 19840, over the limit.
    if (size.width_px < 1 || size.height_px < 1 || size.width_px > largest_side_px ||
        size.height_px > largest_side_px) {
        refuse("--scale makes the picture " + std::to_string(size.width_px) + " x " +
               std::to_string(size.height_px) + " pixels; each side must be 1 to 16384");
    }

    const std::string svg = svg_picture(picture, look);
    if (!r.output) {
        say(1, svg);
    } else if (!r.png) {
        write_file(r.output, svg);
    } else {
        const PngResult png = png_from_svg(svg, size.width_px, size.height_px);
        // An empty result is the failure signal. The image is complete in memory before write_file
        // creates the output, so a failed drawing leaves an existing file alone.
        if (png.png.empty()) fatal_error("Could not draw %s: %s", r.output, png.error.c_str());
        write_file(r.output, png.png);
    }
    pc::dos_exit(0);
}
