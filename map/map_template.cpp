// INITMAP's empty hex grid: 101 lines of 124 characters, 1000 blank cells, sector 1 in the cell
// that ends at row 49, column 67.
//
// Every line is a frame column at each end and strokes repeated every 6 columns between them, so
// each kind of line is a row of a small table rather than a literal.
#include "map/map_store.h"

#include <string>

#include "common/fatal_error.h"
#include "common/settings.h"
#include "platform/pc.h"

namespace {

constexpr int template_rows = 101;
constexpr int template_width = 124;
constexpr int grid_pitch = 6;
constexpr int sector_1_row = 49;
constexpr int sector_1_col = 67;

// count strokes of run equal characters, the first starting at first_col, one every grid_pitch.
struct Stroke {
    char ch;
    int first_col;
    int count;
    int run;
};

struct TemplateLine {
    char edge;
    Stroke strokes[2];
};

constexpr TemplateLine border_line = {'|', {{'=', 1, 1, 122}, {' ', 0, 0, 0}}};
// The four lines of a group of the grid, top to bottom.
constexpr TemplateLine group_lines[4] = {
    {'|', {{'-', 8, 19, 3}, {' ', 0, 0, 0}}},
    {'|', {{'/', 4, 20, 1}, {'\\', 8, 19, 1}}},
    {'|', {{'-', 5, 19, 3}, {' ', 0, 0, 0}}},
    {'|', {{'\\', 5, 20, 1}, {'/', 7, 19, 1}}},
};

void build_line(const TemplateLine& line, char (&text)[template_width]) {
    for (char& ch : text) ch = ' ';
    text[0] = line.edge;
    text[template_width - 1] = line.edge;
    for (const Stroke& stroke : line.strokes) {
        for (int i = 0; i < stroke.count; ++i) {
            int start = stroke.first_col + i * grid_pitch;
            for (int k = 0; k < stroke.run; ++k) text[start + k] = stroke.ch;
        }
    }
}

void template_line(int row, char (&text)[template_width]) {
    if (row == 0 || row == template_rows - 1) {
        build_line(border_line, text);
        return;
    }
    build_line(group_lines[(row - 1) % 4], text);
    if (row == sector_1_row) text[sector_1_col] = '1';
}

// The template as it lies on disk, CR LF line ends, made the first time it is asked for: written
// in binary, it needs no translation on the way.
const std::string& template_text() {
    static const std::string text = [] {
        std::string all;
        all.reserve(template_rows * (template_width + 2));
        for (int row = 0; row < template_rows; ++row) {
            char line[template_width];
            template_line(row, line);
            all.append(line, sizeof line);
            all += "\r\n";
        }
        return all;
    }();
    return text;
}

} // namespace

void create_map_template() {
    int handle = pc::dos_create_replacing(settings.map_file_name, false);
    if (handle < 0) fatal_error("Could not write %s)", settings.map_file_name);
    const std::string& text = template_text();
    bool written = pc::dos_write_bytes(handle, text.data(), text.size());
    bool committed = pc::dos_close(handle);
    if (!written || !committed) fatal_error("Could not write %s)", settings.map_file_name);
}
