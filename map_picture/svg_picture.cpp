// The SVG document of a map's picture: the layout first (where the title, the map and the legend
// go), then the elements from the bottom up, grid, cells, numbers, text, ring, legend.
#include "map_picture/svg_picture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string_view>

#include "map/view_cells.h"
#include "map_picture/xml_text.h"

namespace {

// ---- Geometry, in pixels at scale 1.

constexpr double col_w = 8.0;
// With a column 8 px wide a row is about 20.78 px tall. A neighbour 3 columns and 2 rows away is
// then 24 px across and 41.57 px down, which is 48 px off, the same as one 6 columns along the
// row.
constexpr double row_h = col_w * 2.598076211353316;  // √27 / 2 columns
// Neighbouring centres are 48 px apart, so full-size hexagons of inradius 24 would just touch.
constexpr double inradius = 3.0 * col_w;             // half the way to a neighbour
constexpr double circum_per_in = 1.1547005383792515; // a hexagon's corners lie 2 / √3 out
// At 0.93 a cell's inradius is 22.32 px, which leaves a strip of about 3.4 px between neighbours
// for the strokes drawn underneath.
constexpr double cell_size = 0.93; // a hexagon's share of its place: a gap shows the grid
// The margin also takes up the overhang of cells at the map's edge: a hexagon centred in row 0
// reaches about 15 px above the map's top.
constexpr double margin = 32.0;
constexpr double title_h = 56.0;
constexpr double title_font = 22.0;
constexpr double file_name_font = 12.0;
constexpr double sector_font = 17.0;
constexpr double mark_font = 10.0;
constexpr double ink_font = col_w / 0.6; // monospace glyphs are 0.6 em wide: one per column
// A cell in the last row hangs about 15 px below the map's bottom edge, so a smaller gap would run
// it into the legend.
constexpr double legend_gap = 20.0;
constexpr double legend_entry_w = 112.0;
constexpr double legend_line_h = 28.0;
constexpr double legend_swatch = 9.0; // the swatch hexagon's inradius
constexpr double legend_font = 12.0;
// A glyph's middle lies this many ems above its baseline (digits and capitals).
constexpr double middle_em = 0.36;

constexpr const char* font_family = "DejaVu Sans Mono, monospace";

// ---- Colours.

// The PC's sixteen text colours, by the low nibble of an attribute.
constexpr const char* pc_colours[16] = {
    "#000000", "#0000aa", "#00aa00", "#00aaaa", "#aa0000", "#aa00aa", "#aa5500", "#aaaaaa",
    "#555555", "#5555ff", "#55ff55", "#55ffff", "#ff5555", "#ff55ff", "#ffff55", "#ffffff",
};
// The views draw '+' (class 4) in the drawing's brown; the picture gives it a colour of its own.
constexpr uint8_t class_4_attr = 11; // light cyan
constexpr uint8_t ring_attr = centre_cell_attr;
// Black in both themes, because a marked cell is filled from the PC palette and not from the
// theme.
constexpr const char* marked_number = "#000000";

// Both themes below are filled by position and every field is a string, so a reordered field would
// still compile and swap colours silently. The opacity is text too, as it is copied into its
// attribute unchanged.
struct Theme {
    const char* background;
    const char* grid;
    const char* grid_opacity;
    const char* empty_fill;
    const char* empty_edge;
    const char* numbered_fill;
    const char* numbered_edge;
    const char* number;
    const char* ink; // the player's text
    const char* heading;
    const char* ring_edge;
};

constexpr Theme light_theme = {"#fbf8f1", "#aa5500", "0.45",    "#f4eee2", "#dccbab", "#f0dcb4",
                               "#aa5500", "#2b1a00", "#8a4400", "#2b1a00", "#2b1a00"};
constexpr Theme dark_theme = {"#15151d", "#aa5500", "0.55",    "#1d1d27", "#3b3428", "#4a3415",
                              "#d08a3a", "#f3e7cf", "#e0a050", "#f3e7cf", "#000000"};

// Only the low nibble, the foreground colour, picks the fill; the background bits of the attribute
// are dropped. Cells and legend swatches both take their colour here, so the two cannot disagree.
const char* mark_fill(char mark) {
    const uint8_t attr = mark == '+' ? class_4_attr : view_attr_of(uint8_t(mark));
    return pc_colours[attr & 0x0f];
}

struct LegendEntry {
    char mark; // '\0': a numbered cell without one; ' ': an empty cell
    const char* label;
};

constexpr LegendEntry legend_entries[] = {
    {'%', "class 0"}, {'!', "class 1"},  {'@', "class 2"}, {'#', "class 3"},
    {'+', "class 4"}, {'*', "your own"}, {'\0', "sector"}, {' ', "empty cell"},
};
// Counted from the table, so a new entry also changes the layout's minimum width, its number of
// legend lines and the drawing loop.
constexpr int legend_count = int(sizeof legend_entries / sizeof legend_entries[0]);

// ---- Layout.

size_t utf8_length(std::string_view text) {
    size_t count = 0;
    // Continuation bytes have the form 10xxxxxx and are skipped, so a two-byte accented letter
    // counts once. Counting bytes would make the page too wide for such a title.
    for (char ch : text) count += (static_cast<unsigned char>(ch) & 0xC0) != 0x80;
    return count;
}

// Positions are in unscaled pixels. The scale enters only through picture_size, so the drawing
// functions never need to know it.
struct Layout {
    double width = 0;
    double height = 0;
    double left = margin; // the map's column 0
    double top = margin;  // the map's row 0
    double legend_top = 0;
    int legend_per_line = 1;
};

Layout layout_of(const PictureModel& picture, const PictureOptions& options) {
    Layout l;
    const bool titled = !options.title.empty();
    // Room for half the legend on a line at least, so a small map's legend is not a tall column.
    double content_w = std::max(picture.cols * col_w, legend_entry_w * (legend_count / 2));
    if (titled) {
        // Each glyph is taken as 0.6 em wide, which is 13.2 px in the title: 40 characters need
        // 528 px and widen a picture whose map is narrower.
        const double title_w = double(utf8_length(options.title)) * 0.6 * title_font;
        const double name_w = double(utf8_length(options.file_name)) * 0.6 * file_name_font;
        content_w = std::max({content_w, title_w, name_w});
    }
    l.top = margin + (titled ? title_h : 0.0);
    // The content is at least 448 px wide, so this gives 4 or more; the lower bound of 1 keeps the
    // next line from dividing by zero should the constants change.
    l.legend_per_line = std::max(1, int(content_w / legend_entry_w));
    // Rounds up, so a partly filled line gets its height: a map of 80 columns is 640 px wide and
    // holds 5 entries a line, and (8 + 4) / 5 gives 2 lines.
    const int legend_lines = (legend_count + l.legend_per_line - 1) / l.legend_per_line;
    l.legend_top = l.top + picture.rows * row_h + legend_gap;
    // Rounded up to whole pixels so that the fraction left by the row height does not cut into the
    // margins.
    l.width = std::ceil(2 * margin + content_w);
    l.height = std::ceil(l.legend_top + legend_lines * legend_line_h + margin);
    return l;
}

// ---- Writing.

void put_number(std::string& out, double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
    std::string_view s(text);
    // Trailing zeros say nothing and make a big picture bigger.
    while (s.back() == '0') s.remove_suffix(1);
    // The point itself stops the loop above, so zeros of the whole part survive: "100.00" becomes
    // "100." and then "100", while "2.50" becomes "2.5".
    if (s.back() == '.') s.remove_suffix(1);
    // A tiny negative value prints as "-0.00" and is down to "-0" by now.
    if (s == "-0") s = "0";
    out += s;
}

// Appends to a string it does not own, which must outlive it. Each method returns the writer so
// that calls chain into one element, and the caller opens and closes the tags itself.
struct Writer {
    std::string& out;

    Writer& raw(std::string_view text) {
        // Nothing is escaped here, so this is for markup and fixed text; text from the map or the
        // user goes through the append_xml functions.
        out += text;
        return *this;
    }
    Writer& num(double value) {
        put_number(out, value);
        return *this;
    }
    Writer& attr(const char* name, double value) {
        out += ' ';
        out += name;
        out += "=\"";
        put_number(out, value);
        out += '"';
        return *this;
    }
    Writer& attr(const char* name, std::string_view value) {
        out += ' ';
        out += name;
        out += "=\"";
        append_xml_utf8(out, value);
        out += '"';
        return *this;
    }
    // A pointed-top hexagon around (cx, cy) of the given inradius.
    Writer& hexagon(double cx, double cy, double a) {
        // The corners run clockwise from the top one, since y grows downwards. For an inradius of
        // 24 the top corner is 27.71 px above the centre and the side corners are 24 px out and
        // 13.86 px up or down.
        const double r = a * circum_per_in;
        const double xs[6] = {0, a, a, 0, -a, -a};
        const double ys[6] = {-r, -r / 2, r / 2, r, r / 2, -r / 2};
        out += " points=\"";
        for (int k = 0; k < 6; ++k) {
            if (k > 0) out += ' ';
            put_number(out, cx + xs[k]);
            out += ',';
            put_number(out, cy + ys[k]);
        }
        out += '"';
        return *this;
    }
};

// The position's column is the last of the three: for column 5 the cell covers columns 3 to 5, 24
// to 48 px from the map's left edge, with its middle at 4.5 * 8 = 36.
double cell_x(const Layout& l, int col) {
    return l.left + (col - 0.5) * col_w; // the middle of the cell's three columns
}
double cell_y(const Layout& l, int row) {
    return l.top + (row + 0.5) * row_h;
}

void write_title(Writer& w, const PictureOptions& options) {
    // The layout reserves the heading's height only when there is a title, so without one the file
    // name must stay out as well.
    if (options.title.empty()) return;
    w.raw("<text class=\"title\"").attr("x", margin).attr("y", margin + title_font);
    w.raw(" font-size=\"").num(title_font).raw("\" font-weight=\"bold\">");
    append_xml_utf8(w.out, options.title);
    w.raw("</text>\n<text class=\"file-name\"").attr("x", margin);
    // The baselines fall at 54 and 74 px, inside the heading that ends at 88; a larger font or gap
    // here needs a larger title_h.
    w.attr("y", margin + title_font + 8 + file_name_font);
    w.raw(" font-size=\"").num(file_name_font).raw("\">");
    append_xml_utf8(w.out, options.file_name);
    w.raw("</text>\n");
}

void write_strokes(Writer& w, const Layout& l, const PictureModel& picture, const Theme& theme) {
    if (picture.strokes.empty()) return;
    w.raw("<path class=\"grid\" fill=\"none\" stroke-width=\"1.2\" stroke-linecap=\"round\"");
    // All strokes share one path, each starting with its own "M", so a big grid costs one element
    // and not thousands.
    w.attr("stroke", theme.grid).attr("stroke-opacity", theme.grid_opacity).raw(" d=\"");
    constexpr double double_line_gap = 2.2;
    for (const PictureStroke& s : picture.strokes) {
        const double x0 = l.left + s.col * col_w;
        // A stroke may span several columns, and a diagonal then crosses its whole length within
        // one row.
        const double x1 = x0 + s.length * col_w;
        const double y0 = l.top + s.row * row_h;
        const double y1 = y0 + row_h;
        const double ym = (y0 + y1) / 2;
        switch (s.ch) {
        case '-': w.raw("M").num(x0 + 1).raw(" ").num(ym).raw("H").num(x1 - 1); break;
        case '=':
            w.raw("M").num(x0).raw(" ").num(ym - double_line_gap).raw("H").num(x1);
            w.raw("M").num(x0).raw(" ").num(ym + double_line_gap).raw("H").num(x1);
            break;
        case '|': w.raw("M").num((x0 + x1) / 2).raw(" ").num(y0).raw("V").num(y1); break;
        case '/': w.raw("M").num(x0).raw(" ").num(y1).raw("L").num(x1).raw(" ").num(y0); break;
        // Whatever is not matched above, the backslash included, is drawn as a falling diagonal.
        default: w.raw("M").num(x0).raw(" ").num(y0).raw("L").num(x1).raw(" ").num(y1); break;
        }
    }
    w.raw("\"/>\n");
}

void write_cells(Writer& w, const Layout& l, const PictureModel& picture, const Theme& theme) {
    w.raw("<g class=\"cells\" stroke-width=\"1\">\n");
    for (const PictureCell& c : picture.empty) {
        w.raw("<polygon class=\"cell empty\"").attr("data-row", c.row).attr("data-col", c.col);
        w.attr("fill", theme.empty_fill).attr("stroke", theme.empty_edge);
        w.hexagon(cell_x(l, c.col), cell_y(l, c.row), inradius * cell_size).raw("/>\n");
    }
    for (const PictureCell& c : picture.numbered) {
        w.raw("<polygon class=\"cell numbered\"").attr("data-row", c.row).attr("data-col", c.col);
        // The attribute is left out for an unmarked cell. The view is given a length of 1 because
        // the mark is a single char with no terminator after it.
        if (c.mark != '\0') w.attr("data-mark", std::string_view(&c.mark, 1));
        w.attr("fill", c.mark != '\0' ? mark_fill(c.mark) : theme.numbered_fill);
        w.attr("stroke", theme.numbered_edge);
        w.hexagon(cell_x(l, c.col), cell_y(l, c.row), inradius * cell_size).raw("/>\n");
    }
    w.raw("</g>\n");
}

void write_numbers(Writer& w, const Layout& l, const PictureModel& picture, const Theme& theme) {
    w.raw("<g font-weight=\"bold\" text-anchor=\"middle\"").attr("font-family", font_family);
    w.attr("font-size", sector_font).raw(">\n");
    for (const PictureCell& c : picture.numbered) {
        w.raw("<text class=\"sector\"").attr("x", cell_x(l, c.col));
        // SVG places text by its baseline, so it is moved down by 0.36 * 17 = 6.12 px to centre
        // the digits on the cell.
        w.attr("y", cell_y(l, c.row) + middle_em * sector_font);
        w.attr("fill", c.mark != '\0' ? marked_number : theme.number).raw(">");
        append_xml_cp437(w.out, c.digits);
        w.raw("</text>\n");
    }
    w.raw("</g>\n<g font-weight=\"bold\"").attr("font-family", font_family);
    w.attr("font-size", mark_font).attr("fill", marked_number).raw(">\n");
    // Below the number, where three digits leave room: '%' and '*' share their colour.
    const double mark_dy = 0.75 * inradius * cell_size;
    // A second pass, because the marks sit in a group with their own font size and colour.
    for (const PictureCell& c : picture.numbered) {
        if (c.mark == '\0') continue;
        w.raw("<text class=\"mark\" text-anchor=\"middle\"").attr("x", cell_x(l, c.col));
        w.attr("y", cell_y(l, c.row) + mark_dy + middle_em * mark_font).raw(">");
        append_xml_cp437(w.out, std::string_view(&c.mark, 1));
        w.raw("</text>\n");
    }
    w.raw("</g>\n");
}

void write_texts(Writer& w, const Layout& l, const PictureModel& picture, const Theme& theme) {
    if (picture.texts.empty()) return;
    w.raw("<g").attr("font-family", font_family).attr("font-size", ink_font);
    w.attr("fill", theme.ink).raw(">\n");
    for (const PictureText& t : picture.texts) {
        // The text starts at its column's left edge, not centred, and ink_font makes each glyph
        // advance one column.
        w.raw("<text class=\"text\"").attr("x", l.left + t.col * col_w);
        w.attr("y", cell_y(l, t.row) + middle_em * ink_font).raw(">");
        append_xml_cp437(w.out, t.bytes);
        w.raw("</text>\n");
    }
    w.raw("</g>\n");
}

void write_ring(Writer& w, const Layout& l, const PictureOptions& options, const Theme& theme) {
    if (!options.ringed) return;
    const double cx = cell_x(l, options.ring_col);
    const double cy = cell_y(l, options.ring_row);
    w.raw("<polygon class=\"ring-edge\" fill=\"none\" stroke-width=\"7\"");
    // Drawn first and 3 px wider than the ring on the same outline, so 1.5 px of it shows on
    // either side and sets the yellow off from the fills. The full inradius puts the ring over the
    // gap around the cell.
    w.attr("stroke", theme.ring_edge).hexagon(cx, cy, inradius).raw("/>\n");
    w.raw("<polygon class=\"ring\" fill=\"none\" stroke-width=\"4\"");
    w.attr("stroke", pc_colours[ring_attr]).hexagon(cx, cy, inradius).raw("/>\n");
}

void write_legend(Writer& w, const Layout& l, const Theme& theme) {
    w.raw("<g class=\"legend\"").attr("font-family", font_family);
    w.attr("font-size", legend_font).raw(">\n");
    for (int i = 0; i < legend_count; ++i) {
        const LegendEntry& e = legend_entries[i];
        const double x = margin + (i % l.legend_per_line) * legend_entry_w + legend_swatch;
        const double y = l.legend_top + (i / l.legend_per_line) * legend_line_h + legend_swatch;
        const bool empty = e.mark == ' ';
        const char* fill = empty            ? theme.empty_fill
                           : e.mark == '\0' ? theme.numbered_fill
                                            : mark_fill(e.mark);
        w.raw("<polygon class=\"legend-swatch\" stroke-width=\"1\"").attr("fill", fill);
        w.attr("stroke", empty ? theme.empty_edge : theme.numbered_edge);
        w.hexagon(x, y, legend_swatch).raw("/>\n");
        w.raw("<text class=\"legend-label\"").attr("x", x + legend_swatch + 6);
        w.attr("y", y + middle_em * legend_font).attr("fill", theme.heading).raw(">");
        // The sector and empty-cell entries have no character to show, so their labels stand
        // alone.
        if (!empty && e.mark != '\0') {
            append_xml_cp437(w.out, std::string_view(&e.mark, 1));
            w.raw(" ");
        }
        w.raw(e.label).raw("</text>\n");
    }
    w.raw("</g>\n");
}

} // namespace

PictureSize picture_size(const PictureModel& picture, const PictureOptions& options) {
    const Layout l = layout_of(picture, options);
    // svg_picture takes its width and height from here, so a caller that sizes an image with this
    // function gets the document's own size.
    return {int(std::lround(l.width * options.scale)), int(std::lround(l.height * options.scale))};
}

std::string svg_picture(const PictureModel& picture, const PictureOptions& options) {
    const Layout l = layout_of(picture, options);
    const Theme& theme = options.dark ? dark_theme : light_theme;
    const PictureSize size = picture_size(picture, options);
    std::string out;
    // About 200 bytes for each cell and each run of text or strokes.
    out.reserve(4096 + 200 * (picture.numbered.size() + picture.empty.size() +
                              picture.texts.size() + picture.strokes.size() / 4));
    Writer w{out};
    w.raw("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
    w.raw("<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\"");
    // The size is scaled but the viewBox stays in unscaled pixels, so the renderer does the
    // scaling: a layout 512 wide at scale 1.5 is shown 768 px wide.
    w.attr("width", size.width_px).attr("height", size.height_px).raw(" viewBox=\"0 0 ");
    w.num(l.width).raw(" ").num(l.height).raw("\">\n");
    w.raw("<rect class=\"background\" x=\"0\" y=\"0\"").attr("width", l.width);
    w.attr("height", l.height).attr("fill", theme.background).raw("/>\n");
    w.raw("<g").attr("font-family", font_family).attr("fill", theme.heading).raw(">\n");
    write_title(w, options);
    w.raw("</g>\n");
    // SVG paints in document order, so these calls set what covers what: cells hide the strokes
    // beneath them, numbers need their cells already drawn, and the ring comes after both.
    write_strokes(w, l, picture, theme);
    write_cells(w, l, picture, theme);
    write_numbers(w, l, picture, theme);
    write_texts(w, l, picture, theme);
    write_ring(w, l, options, theme);
    write_legend(w, l, theme);
    w.raw("</svg>\n");
    return out;
}
