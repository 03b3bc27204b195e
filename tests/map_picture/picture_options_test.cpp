// The template as a picture, and what the options change: the ring, the title, the dark variant,
// the scale.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "tests/map_picture/picture_fixture.h"

using picture_test::draw;
using picture_test::MapRun;
using picture_test::read_svg;
using picture_test::SvgDocument;
using picture_test::SvgElement;

namespace {

// The picture's text column at scale 1. A row is √27 / 2 of it tall, about 20.78 units, so that a
// cell 2 rows and 3 columns away is as far off as one 6 columns along the row: 48 units either
// way.
constexpr double col_w = 8.0;
constexpr double row_h = col_w * 2.598076211353316;

// Null when no element has the class and also when several have it, so a null check on the result
// tests that the element is there exactly once. The pointer goes into doc, which must outlive it.
const SvgElement* only(const SvgDocument& doc, const std::string& word) {
    const auto found = doc.with_class(word);
    return found.size() == 1 ? found[0] : nullptr;
}

// col is the column of the number's last digit: the 1 of "  1" is at column 2. The attributes are
// compared as numbers, and a missing one reads as 0.
const SvgElement* cell_at(const SvgDocument& doc, int row, int col) {
    for (const SvgElement* e : doc.with_class("cell"))
        if (e->number("data-row") == row && e->number("data-col") == col) return e;
    return nullptr;
}

TEST(MapPicture, TheTemplateIsOneNumberedCellAmongItsEmptyOnes) {
    pc::Headless h;
    picture_test::write_template(h, "template.map");
    const MapRun run = picture_test::run_navigor_map(h, {"template.map"});
    ASSERT_EQ(run.result.status, 0) << run.err;
    const SvgDocument doc = read_svg(run.out);
    ASSERT_TRUE(doc.well_formed) << doc.errors;
    ASSERT_EQ(doc.with_class("numbered").size(), 1u);
    // Sector 1, the one number in a fresh template.
    EXPECT_NE(cell_at(doc, 49, 67), nullptr);
    const auto empty = doc.with_class("empty");
    // Both kinds of row have 25 rows of 20 cells, 1000 in all, and sector 1 at row 49, column 67
    // takes one of them: 49 % 4 is 1 and 67 % 6 is 1, the first kind.
    EXPECT_EQ(empty.size(), 999u);
    // They are the template's cells: rows 1, 5 ... 97 end at columns 7 ... 121, rows 3, 7 ... 99
    // at 4 ... 118.
    for (const SvgElement* e : empty) {
        const int row = int(e->number("data-row"));
        const int col = int(e->number("data-col"));
        const bool first_kind = row % 4 == 1 && col % 6 == 1 && col >= 7 && col <= 121;
        const bool third_kind = row % 4 == 3 && col % 6 == 4 && col >= 4 && col <= 118;
        EXPECT_TRUE(first_kind || third_kind) << row << ", " << col;
    }
    EXPECT_EQ(doc.with_class("text").size(), 0u) << "the template is all grid";
    const SvgElement* grid = only(doc, "grid");
    ASSERT_NE(grid, nullptr);
    // A path needs a moveto to draw anything, so this tells a drawn grid from an empty path.
    EXPECT_NE(grid->attr("d").find('M'), std::string::npos);
}

TEST(MapPicture, RingsTheSectorWhereTheProgramFindsIt) {
    const std::string map = "  1     2     3\n"
                            "Sector 12\n";
    struct Case {
        const char* sector;
        int row;
        int col;
    };
    // 12 is no cell, but it is where the program finds sector 12: the ring goes there.
    for (const Case& c : {Case{"2", 0, 8}, Case{"12", 1, 8}}) {
        SCOPED_TRACE(c.sector);
        const MapRun run = draw(map, {"--sector", c.sector});
        ASSERT_EQ(run.result.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        const SvgDocument doc = read_svg(run.out);
        const SvgElement* ring = only(doc, "ring");
        ASSERT_NE(ring, nullptr);
        const picture_test::Point one = cell_at(doc, 0, 2)->centre();
        // Offsets are taken from cell 1 at row 0, column 2, so the picture's margins don't matter.
        // For sector 12 they are 6 * 8 = 48 units right and one row, 20.78, down.
        EXPECT_NEAR(ring->centre().x - one.x, (c.col - 2) * col_w, 0.01);
        EXPECT_NEAR(ring->centre().y - one.y, c.row * row_h, 0.01);
    }

    // A sector that is not found is a message and no failure: the status stays 0 and the picture
    // comes out whole, without a ring.
    const MapRun missing = draw(map, {"--sector", "77"});
    EXPECT_EQ(missing.result.status, 0);
    EXPECT_EQ(missing.err, "navigor-map: sector 77 is not on the map\n");
    const SvgDocument doc = read_svg(missing.out);
    EXPECT_TRUE(doc.with_class("ring").empty());
    EXPECT_EQ(doc.with_class("numbered").size(), 3u);
}

TEST(MapPicture, RingInTheLastRowOfALongMapStaysInThePicture) {
    std::string map = "  1\n";
    for (int i = 0; i < 149; ++i) map += "\n";
    map += "     5\n";
    const MapRun run = draw(map, {"--sector", "5"});
    const SvgDocument doc = read_svg(run.out);
    const SvgElement* ring = only(doc, "ring");
    ASSERT_NE(ring, nullptr);
    const picture_test::Point cell = cell_at(doc, 150, 5)->centre();
    EXPECT_NEAR(ring->centre().x, cell.x, 0.01);
    EXPECT_NEAR(ring->centre().y, cell.y, 0.01);
    // The corners are tested, since the centre could be inside the picture while the lower part of
    // the ring is cut off.
    for (const picture_test::Point& p : ring->points()) EXPECT_LT(p.y, doc.view_height);
}

TEST(MapPicture, TitleNamesTheFileAndSurvivesAnyText) {
    const std::string map = "  1\n";
    // Without --title the file's name is left out along with the title.
    EXPECT_TRUE(read_svg(draw(map).out).with_class("title").empty());
    EXPECT_TRUE(read_svg(draw(map).out).with_class("file-name").empty());

    // \xff can't occur in UTF-8, and \xc3 opens a two-byte sequence that the end of the text
    // breaks off, so each gives a replacement character of its own. The & and the < would break
    // the XML if they went out unescaped.
    const MapRun run = draw(map, {"--title", "Sol & the <Rim> \xff\xc3"});
    const SvgDocument doc = read_svg(run.out);
    ASSERT_TRUE(doc.well_formed) << doc.errors;
    ASSERT_NE(only(doc, "title"), nullptr);
    // Bytes that are not UTF-8 become the replacement character.
    EXPECT_EQ(only(doc, "title")->text, "Sol & the <Rim> \ufffd\ufffd");
    ASSERT_NE(only(doc, "file-name"), nullptr);
    EXPECT_EQ(only(doc, "file-name")->text, "a.map");
}

TEST(MapPicture, DarkChangesTheGroundNotTheMarks) {
    const std::string map = "  1#    2     3\n";
    const SvgDocument light = read_svg(draw(map).out);
    const SvgDocument dark = read_svg(draw(map, {"--dark"}).out);
    ASSERT_TRUE(dark.well_formed) << dark.errors;
    EXPECT_NE(only(light, "background")->attr("fill"), only(dark, "background")->attr("fill"));
    // Cell 2 has no mark, so its fill follows the ground; cell 1 has '#', whose light blue must be
    // the same in both variants.
    EXPECT_NE(cell_at(light, 0, 8)->attr("fill"), cell_at(dark, 0, 8)->attr("fill"));
    EXPECT_EQ(cell_at(dark, 0, 2)->attr("fill"), "#5555ff");
    EXPECT_EQ(dark.with_class("numbered").size(), 3u);
}

TEST(MapPicture, ScaleSetsTheSizeAndKeepsTheDrawing) {
    const std::string map = "  1     2\n";
    const SvgDocument one = read_svg(draw(map).out);
    const SvgDocument two = read_svg(draw(map, {"--scale", "2"}).out);
    // The root is the first element, as the reader lists a parent before its children.
    const SvgElement& root1 = one.elements.front();
    const SvgElement& root2 = two.elements.front();
    // The size may be rounded to whole pixels, hence the tolerance of 1. The viewBox must not
    // change at all: the scale is in width and height alone, and coordinates inside the picture
    // stay as they are.
    EXPECT_NEAR(root1.number("width"), one.view_width, 1);
    EXPECT_NEAR(root2.number("width"), 2 * one.view_width, 1);
    EXPECT_NEAR(root2.number("height"), 2 * one.view_height, 1);
    EXPECT_EQ(root1.attr("viewBox"), root2.attr("viewBox"));
}

} // namespace
