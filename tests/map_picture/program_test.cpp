// The program navigor-map itself, on the batch front end: its standard streams and status, the
// PNG it makes, and its SVG as another renderer (rsvg-convert) sees it.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/map_picture/picture_fixture.h"
#include "tests/support/child_process.h"

using picture_test::read_svg;
using picture_test::SvgDocument;
using picture_test::SvgElement;
using test_support::ProgramRun;
using test_support::run_program;

namespace {

// Binary, so that the bytes can be compared with what came on standard output. A file that can't
// be opened gives an empty string.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Starts the built program as a process of its own, where run_navigor_map calls its main function
// inside the test. It gets h's folder, so args name the maps written there without a path.
ProgramRun navigor_map(const pc::Headless& h, const std::vector<std::string>& args,
                       const std::string& stdin_text = {}) {
    std::vector<std::string> argv = {NAVIGOR_MAP_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    return run_program(argv, h.dir(), stdin_text);
}

// Twenty cells around sector 1 of the template, every other one with a port mark.
std::vector<picture_test::NumberedCell> twenty_cells() {
    // These positions are on the template's lattice: rows 45, 49 and 53 have cells at columns 55,
    // 61 and so on, rows 47 and 51 at 58, 64 and so on.
    const int rows[5] = {45, 47, 49, 51, 53};
    const int first_cols[5] = {55, 58, 55, 58, 55};
    const char marks[] = "%!@#+*";
    std::vector<picture_test::NumberedCell> cells;
    for (int r = 0; r < 5; ++r) {
        for (int k = 0; k < 4; ++k) {
            int col = first_cols[r] + 6 * k;
            // In row 49 the columns 55, 61, 67, 73 become 55, 61, 73, 79, which steps over sector
            // 1 at 67.
            if (rows[r] == 49 && col >= 67) col += 6; // sector 1 keeps its cell
            // The numbers run from 2 to 21. Even n get a mark, ten cells in all, going round the
            // six marks: n = 0 has '%', n = 10 has '*', and n = 12 has '%' again.
            const int n = int(cells.size());
            cells.push_back({rows[r], col, n + 2, n % 2 == 0 ? marks[(n / 2) % 6] : '\0'});
        }
    }
    return cells;
}

// A decoded picture, its rows from the top down without padding between them.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels; // 0xAARRGGBB

    // The colour without its alpha byte. A point outside the picture gives a value with bits above
    // the low 24, which equals no colour, so a bad position fails the comparison.
    uint32_t rgb(double x, double y) const {
        const int px = int(x);
        const int py = int(y);
        if (px < 0 || py < 0 || px >= width || py >= height) return 0xdeadbeef;
        return pixels[size_t(py) * size_t(width) + size_t(px)] & 0xffffff;
    }
};

// A file that can't be read leaves the image 0 by 0, which the caller has to check before it
// divides or samples.
Image read_png(const std::string& path) {
    Image image;
    cairo_surface_t* s = cairo_image_surface_create_from_png(path.c_str());
    if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS) {
        // Cairo asks for a flush before its pixel memory is read directly.
        cairo_surface_flush(s);
        image.width = cairo_image_surface_get_width(s);
        image.height = cairo_image_surface_get_height(s);
        const int stride = cairo_image_surface_get_stride(s);
        const unsigned char* data = cairo_image_surface_get_data(s);
        for (int y = 0; y < image.height; ++y) {
            // A row in cairo's memory may be longer than its pixels, so rows are found by the
            // stride and width pixels are copied from each.
            const auto* row = reinterpret_cast<const uint32_t*>(data + size_t(y) * size_t(stride));
            image.pixels.insert(image.pixels.end(), row, row + image.width);
        }
    }
    cairo_surface_destroy(s);
    return image;
}

// "#ff5555" gives 0xff5555. Anything not of that form gives 0xffffffff, which matches neither a
// pixel nor the value for a point outside.
uint32_t colour_value(const std::string& hex) {
    return hex.size() == 7 && hex[0] == '#' ? uint32_t(std::stoul(hex.substr(1), nullptr, 16))
                                            : 0xffffffffu;
}

TEST(NavigorMapProgram, WritesTheSvgToStandardOutputOrToTheFileNamed) {
    pc::Headless h;
    h.write_file("a.map", "  1%    2\r\n Sol\r\n");
    const ProgramRun out = navigor_map(h, {"a.map"});
    ASSERT_EQ(out.status, 0) << out.err;
    EXPECT_EQ(out.err, "");
    EXPECT_EQ(read_svg(out.out).with_class("numbered").size(), 2u);

    const ProgramRun file = navigor_map(h, {"a.map", "-o", "A.SVG"});
    ASSERT_EQ(file.status, 0) << file.err;
    EXPECT_EQ(file.out, "");
    // The same bytes as on standard output, and under the name as given, capitals included.
    EXPECT_EQ(read_file(h.dir() + "/A.SVG"), out.out);
}

TEST(NavigorMapProgram, AMissingMapIsTheFatalErrorAndNothingIsAsked) {
    pc::Headless h;
    h.write_file("a.map", "  1\n");
    // Standard input offers the name of a map that does exist: a program that asked for another
    // name would read it and succeed, and the status would show it.
    const ProgramRun run = navigor_map(h, {"none.map"}, "a.map\n");
    EXPECT_EQ(run.status, 255);
    EXPECT_EQ(run.err, "\nABORT:- Could not find none.map\n");
    EXPECT_EQ(run.out, "");
}

TEST(NavigorMapProgram, PngOfTheTemplateWithTwentyCells) {
    pc::Headless h;
    const std::vector<picture_test::NumberedCell> cells = twenty_cells();
    picture_test::write_template(h, "t20.map", cells);
    const ProgramRun svg = navigor_map(h, {"t20.map"});
    ASSERT_EQ(svg.status, 0) << svg.err;
    const SvgDocument doc = read_svg(svg.out);
    // The twenty cells and the template's own sector 1.
    ASSERT_EQ(doc.with_class("numbered").size(), 21u);
    const SvgElement& root = doc.elements.front();

    // The SVG made at scale 1 is the measure for both PNGs: its fills and positions are what the
    // pixels are compared with.
    for (const double scale : {1.0, 0.5}) {
        SCOPED_TRACE(scale);
        const ProgramRun png =
            navigor_map(h, {"t20.map", "-o", "t20.png", "--scale", std::to_string(scale)});
        ASSERT_EQ(png.status, 0) << png.err;
        EXPECT_EQ(png.err, "");
        const Image image = read_png(h.dir() + "/t20.png");
        EXPECT_NEAR(image.width, root.number("width") * scale, 1);
        EXPECT_NEAR(image.height, root.number("height") * scale, 1);
        ASSERT_GT(image.width, 0);
        // Taken from the width the PNG really has, so rounding to whole pixels doesn't shift the
        // samples. At scale 0.5 the 12 units above the centre are about 6 pixels.
        const double px_per_unit = image.width / doc.view_width;

        // Each cell's colour, sampled in its hexagon's centre column above the number.
        int marked = 0;
        for (const SvgElement* cell : doc.with_class("cell")) {
            const picture_test::Point c = cell->centre();
            const uint32_t seen = image.rgb(c.x * px_per_unit, (c.y - 12) * px_per_unit);
            EXPECT_EQ(seen, colour_value(cell->attr("fill")))
                << cell->attr("data-row") << ", " << cell->attr("data-col") << " "
                << cell->attr("data-mark");
            marked += cell->attr("data-mark") != "";
            // One wrong colour ends the sampling, so a picture that is off altogether doesn't
            // report every cell. An earlier failure in this test ends it after the first cell too,
            // and the count of marks below then falls short as well.
            if (::testing::Test::HasFailure()) break;
        }
        EXPECT_EQ(marked, 10);
    }
}

TEST(NavigorMapProgram, RsvgConvertDrawsEveryPictureWithoutAWarning) {
    pc::Headless h;
    picture_test::write_template(h, "t20.map", twenty_cells());
    // Bytes above 127, control codes, a tab, XML specials, grid strokes and a last line without a
    // line end, all in one map. XML 1.0 forbids a raw \x01, so it can't be copied into the picture
    // as it is.
    h.write_file("odd.map", std::string("  1% Caf\x82 <&>\"' \x01\x0d\t \xb0\xdb\xff\r\n") +
                                "|---|  2!  303@\r\n\\/ ->\r\n  4#    5+    6*");
    // The map comes first and the first option fourth in each list, as the trace in the loop reads
    // them. Every run writes t.svg anew, so it is converted before the next one.
    const std::vector<std::vector<std::string>> runs = {
        {"t20.map", "-o", "t.svg", "--title", "Twenty & more", "--sector", "7"},
        {"t20.map", "-o", "t.svg", "--dark", "--scale", "0.3"},
        {"odd.map", "-o", "t.svg", "--title", "\xff odd <", "--sector", "303"},
        {"odd.map", "-o", "t.svg", "--dark"},
    };
    for (const auto& args : runs) {
        SCOPED_TRACE(args[0] + " " + args[3]);
        const ProgramRun made = navigor_map(h, args);
        ASSERT_EQ(made.status, 0) << made.err;
        const ProgramRun drawn = run_program({"rsvg-convert", "-o", "t.png", "t.svg"}, h.dir());
        // 127 is the shell's status for a command that was not found; it is told apart here so
        // that a missing tool doesn't look like a bad picture.
        ASSERT_NE(drawn.status, 127) << "rsvg-convert is missing (scripts/install-deps)";
        EXPECT_EQ(drawn.status, 0);
        // A renderer can warn and still end with status 0, so its standard error must be empty
        // too.
        EXPECT_EQ(drawn.err, "");
    }
}

} // namespace
