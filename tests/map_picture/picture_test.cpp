// The picture of small maps, read back from the SVG: the hexagons and where they stand, the
// numbers in their centres, the fill of each port mark, the player's text at its columns, the ring.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "map/map_store.h"
#include "tests/map_picture/picture_fixture.h"

using picture_test::draw;
using picture_test::MapRun;
using picture_test::read_svg;
using picture_test::SvgDocument;
using picture_test::SvgElement;

namespace {

constexpr double row_per_col = 2.598076211353316; // √27 / 2: the hexagons tile

struct CellExpect {
    int row;
    int col;
    const char* digits;
    const char* fill; // "" for a numbered cell's own fill (the legend's "sector" swatch)
};

struct TextExpect {
    int row;
    int col;
    const char* text; // UTF-8
};

struct PictureCase {
    const char* name;
    std::string file;
    std::vector<CellExpect> cells; // every numbered cell
    std::vector<TextExpect> texts; // every run of the player's text
    int rows;                      // rows of the map
};

std::string lines(int count, const std::string& line) {
    std::string text;
    for (int i = 0; i < count; ++i) text += line;
    return text;
}

const PictureCase picture_cases[] = {
    {"a few cells",
     "  1     2     3\n"
     "\n"
     "     4     5\n",
     {{0, 2, "1", ""}, {0, 8, "2", ""}, {0, 14, "3", ""}, {2, 5, "4", ""}, {2, 11, "5", ""}},
     {},
     3},
    // The colours of the map views: '%' and '*' light red, '!' light magenta, '@' light green,
    // '#' light blue; '+' has a colour of its own, light cyan.
    {"marks of every kind",
     "  1%  202!  303@    4#    5+  999*    7\n",
     {{0, 2, "1", "#ff5555"},
      {0, 8, "202", "#ff55ff"},
      {0, 14, "303", "#55ff55"},
      {0, 20, "4", "#5555ff"},
      {0, 26, "5", "#55ffff"},
      {0, 32, "999", "#ff5555"},
      {0, 38, "7", ""}},
     {},
     1},
    {"a number outside a cell is text",
     "  1     2\n"
     "Sector 12 is fed 1234\n",
     {{0, 2, "1", ""}, {0, 8, "2", ""}},
     {{1, 0, "Sector"}, {1, 7, "12"}, {1, 10, "is"}, {1, 13, "fed"}, {1, 17, "1234"}},
     2},
    {"a patch off the lattice is cells",
     "  1     2     3\n"
     "\n"
     "\n"
     "      7     8\n",
     {{0, 2, "1", ""}, {0, 8, "2", ""}, {0, 14, "3", ""}, {3, 6, "7", ""}, {3, 12, "8", ""}},
     {},
     4},
    {"CR LF lines",
     "  1     2\r\n"
     "\r\n"
     "     3\r\n",
     {{0, 2, "1", ""}, {0, 8, "2", ""}, {2, 5, "3", ""}},
     {},
     3},
    {"a last line without LF",
     "  1     2\n"
     "\n"
     "     3",
     {{0, 2, "1", ""}, {0, 8, "2", ""}, {2, 5, "3", ""}},
     {},
     3},
    {"a 151-line map",
     "  1\n" + lines(149, "\n") + "     5\n",
     {{0, 2, "1", ""}, {150, 5, "5", ""}},
     {},
     151},
    {"bytes above 127, control codes and XML specials",
     "  1 Caf\x82 <&>\"' \x01\x0d \xb0\xdb\n",
     {{0, 2, "1", ""}},
     {{0, 4, "Caf\u00e9"}, {0, 9, "<&>\"'"}, {0, 15, "\u263a\u266a"}, {0, 18, "\u2591\u2588"}},
     1},
    {"grid strokes are not text, drawing is",
     "|  1---  2|\n"
     "|=========|\n"
     "\\/ ->\n",
     {{0, 3, "1", ""}, {0, 9, "2", ""}},
     {{2, 3, "->"}},
     3},
};

const SvgElement* cell_at(const SvgDocument& doc, int row, int col) {
    for (const SvgElement* e : doc.with_class("cell"))
        if (e->number("data-row") == row && e->number("data-col") == col) return e;
    return nullptr;
}

// The numbered cell's fill as the legend shows it.
std::string sector_swatch_fill(const SvgDocument& doc) {
    const std::vector<const SvgElement*> swatches = doc.with_class("legend-swatch");
    const std::vector<const SvgElement*> labels = doc.with_class("legend-label");
    for (size_t i = 0; i < labels.size() && i < swatches.size(); ++i)
        if (labels[i]->text == "sector") return swatches[i]->attr("fill");
    return "none found";
}

TEST(MapPicture, ShowsEveryCellNumberMarkAndText) {
    for (const PictureCase& c : picture_cases) {
        SCOPED_TRACE(c.name);
        const MapRun run = draw(c.file);
        ASSERT_TRUE(run.result.exited);
        ASSERT_EQ(run.result.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        const SvgDocument doc = read_svg(run.out);
        ASSERT_TRUE(doc.well_formed) << doc.errors;
        EXPECT_EQ(doc.root, "svg");

        // The cells: each numbered one as a hexagon with its number in the centre.
        const std::vector<const SvgElement*> numbered = doc.with_class("numbered");
        EXPECT_EQ(numbered.size(), c.cells.size());
        EXPECT_EQ(doc.with_class("empty").size(), 0u) << "no template, no empty cells";
        const std::vector<const SvgElement*> sectors = doc.with_class("sector");
        ASSERT_EQ(sectors.size(), c.cells.size());
        int marks = 0;
        for (const CellExpect& want : c.cells) {
            SCOPED_TRACE(want.digits);
            const SvgElement* cell = cell_at(doc, want.row, want.col);
            ASSERT_NE(cell, nullptr);
            EXPECT_EQ(cell->name, "polygon");
            EXPECT_EQ(cell->points().size(), 6u);
            const std::string fill = *want.fill ? want.fill : sector_swatch_fill(doc);
            EXPECT_EQ(cell->attr("fill"), fill);
            marks += cell->attr("data-mark") != "";
            const picture_test::Point centre = cell->centre();
            bool centred = false;
            for (const SvgElement* s : sectors) {
                if (s->text != want.digits) continue;
                centred = std::abs(s->number("x") - centre.x) < 0.01 &&
                          std::abs(s->number("y") - centre.y) < 8 &&
                          s->attr("text-anchor") != "start";
            }
            EXPECT_TRUE(centred) << "the number stands in its hexagon's centre";
            for (const picture_test::Point& p : cell->points()) {
                EXPECT_GE(p.x, 0);
                EXPECT_GE(p.y, 0);
                EXPECT_LE(p.x, doc.view_width);
                EXPECT_LE(p.y, doc.view_height);
            }
        }
        EXPECT_EQ(doc.with_class("mark").size(), size_t(marks));

        // The player's text, each run at its column on the grid the cells stand on: a cell's
        // centre is the middle of its three columns.
        const std::vector<const SvgElement*> texts = doc.with_class("text");
        ASSERT_EQ(texts.size(), c.texts.size());
        const SvgElement* first = cell_at(doc, c.cells[0].row, c.cells[0].col);
        ASSERT_NE(first, nullptr);
        for (size_t i = 0; i < texts.size(); ++i) {
            SCOPED_TRACE(c.texts[i].text);
            EXPECT_EQ(texts[i]->text, c.texts[i].text);
            const double col_w = 8.0; // the picture's text column at scale 1
            const double x0 = first->centre().x - (c.cells[0].col - 0.5) * col_w;
            EXPECT_NEAR(texts[i]->number("x"), x0 + c.texts[i].col * col_w, 0.01);
            const double row_dy = (c.texts[i].row - c.cells[0].row) * col_w * row_per_col;
            EXPECT_NEAR(texts[i]->number("y") - first->centre().y, row_dy, 8);
        }
        EXPECT_GT(doc.view_height, (c.rows - 1) * 8.0 * row_per_col);
    }
}

// Neighbours stand 6 columns apart along a row and 2 rows and 3 columns apart across: with a row
// √27 / 2 columns tall those are the same distance, and the hexagons tile.
TEST(MapPicture, NeighboursAreEquallyFarInEveryDirection) {
    const MapRun run = draw("  1     2     3\n"
                            "\n"
                            "     4     5\n");
    const SvgDocument doc = read_svg(run.out);
    const auto distance = [&](int r1, int c1, int r2, int c2) {
        const picture_test::Point a = cell_at(doc, r1, c1)->centre();
        const picture_test::Point b = cell_at(doc, r2, c2)->centre();
        return std::hypot(a.x - b.x, a.y - b.y);
    };
    const double along = distance(0, 2, 0, 8);
    EXPECT_NEAR(distance(0, 8, 2, 5), along, 0.05);
    EXPECT_NEAR(distance(0, 8, 2, 11), along, 0.05);
    EXPECT_NEAR(distance(2, 5, 2, 11), along, 0.05);
    EXPECT_GT(along, 0);
    // Hexagons of that pitch: the distance between opposite sides is no more than the pitch.
    const std::vector<picture_test::Point> p = cell_at(doc, 0, 2)->points();
    double left = p[0].x, right = p[0].x;
    for (const auto& q : p) left = std::min(left, q.x), right = std::max(right, q.x);
    EXPECT_LE(right - left, along);
    EXPECT_GT(right - left, 0.85 * along);
}

TEST(MapPicture, LineEndsDoNotChangeThePicture) {
    const std::string lf = "  1%    2\n|---|\n     3 Sol\n";
    std::string crlf;
    for (char ch : lf) crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
    const MapRun a = draw(lf);
    const MapRun b = draw(crlf);
    ASSERT_EQ(a.result.status, 0);
    EXPECT_EQ(a.out, b.out);
    // A Ctrl-Z ends the map: what follows is not drawn.
    EXPECT_EQ(draw(lf + "\x1a  9  junk\n").out, a.out);
}

} // namespace
