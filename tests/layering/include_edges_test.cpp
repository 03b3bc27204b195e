// The tree's layering, held by its includes: every #include "..." in the tree is read and checked
// against the edges the folders may have. The include paths cannot confine anyone (every include
// is written from the source root), so this test is the enforcement.
//
// The program (common/ console/ serial/ map/ modem/ game/ control/) sees platform/pc.h alone and
// includes only downward among its own folders; the PC does not see its lines or its front ends;
// a line sees the line interface and nothing else of the PC; only tests, benches and fuzzers see
// the headless harness; the batch front end sees the PC and is used only by the programs' mains.
// Curses is included by one file, the terminal front end's binding.
// The map picture (navigor-map's renderer) is no part of the program: it stands above it, reads the
// loaded map through map/ and common/, names PC requests through pc.h and turns the map's bytes
// into glyphs with the PC's character table (platform/pc/cp437.h, which the program itself never
// sees); only the programs' mains, tests and benches use it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Include {
    std::string file; // from the source root
    int line;
    std::string target; // as written
    bool angled;
};

bool starts_with(const std::string& s, const std::string& prefix) {
    return s.compare(0, prefix.size(), prefix) == 0;
}

std::string top_folder(const std::string& path) {
    const size_t slash = path.find('/');
    return slash == std::string::npos ? "" : path.substr(0, slash);
}

// platform/pc, platform/lines ...: the layer of a file or include under platform/, else "".
std::string platform_layer(const std::string& path) {
    if (!starts_with(path, "platform/")) return "";
    const std::string rest = path.substr(9);
    const size_t slash = rest.find('/');
    return slash == std::string::npos ? "platform" : "platform/" + rest.substr(0, slash);
}

// The floors of the program's folders: a file includes its own folder or a lower floor.
int program_floor(const std::string& folder) {
    static const std::vector<std::pair<std::string, int>> floors = {
        {"common", 0}, {"console", 1}, {"serial", 1}, {"map", 2},
        {"modem", 3},  {"game", 4},    {"control", 5}};
    for (const auto& [name, floor] : floors)
        if (name == folder) return floor;
    return -1;
}

std::vector<Include> all_includes() {
    const fs::path root = NAVIGOR_SOURCE_DIR;
    const std::regex include_re(R"(^\s*#\s*include\s*([<"])([^>"]+)[>"])");
    std::vector<Include> found;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const std::string rel = fs::relative(entry.path(), root).generic_string();
        if (starts_with(rel, ".git") || starts_with(rel, "build")) continue;
        const std::string ext = entry.path().extension().string();
        if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
        std::ifstream in(entry.path());
        std::string text;
        int n = 0;
        while (std::getline(in, text)) {
            ++n;
            std::smatch m;
            if (std::regex_search(text, m, include_re))
                found.push_back({rel, n, m[2].str(), m[1].str() == "<"});
        }
    }
    return found;
}

// Why the include breaks the layering, or "" when it may stand.
std::string forbidden(const Include& inc) {
    const std::string from = top_folder(inc.file);
    const std::string to = inc.target;
    const std::string from_layer = platform_layer(inc.file);
    const std::string to_layer = platform_layer(to);
    const bool test_code = from == "tests" || from == "bench" || from == "fuzz";

    if (inc.angled) {
        // Its macros (refresh, erase, move ...) collide with ordinary names.
        if (to.find("curses") != std::string::npos &&
            inc.file != "platform/terminal/curses_screen.cpp")
            return "curses is included by platform/terminal/curses_screen.cpp alone";
        // The picture's rasteriser stays in one file, so navigor never comes to depend on it.
        if ((starts_with(to, "librsvg/") || starts_with(to, "cairo")) && !test_code &&
            inc.file != "map_picture/png_raster.cpp")
            return "librsvg and cairo are included by map_picture/png_raster.cpp alone";
        // The program is a DOS program: the C++ library only, never a Linux or curses header.
        if (program_floor(from) >= 0 && to.find('.') != std::string::npos)
            return "the program includes a system header";
        return "";
    }
    if (to_layer == "platform/headless" && !test_code && from_layer != "platform/headless")
        return "only tests, benches and fuzzers see the headless harness";
    if (to_layer == "platform/batch" && from != "app" && !test_code &&
        from_layer != "platform/batch")
        return "only the programs' mains use the batch front end";
    if (starts_with(to, "map_picture/") && from != "map_picture" && from != "app" && !test_code)
        return "only the programs' mains, tests and benches use the map picture";
    if (starts_with(to, "tests/") && !test_code) return "the product includes a test";
    if (starts_with(to, "app/") && from != "app" && !test_code)
        return "only tests may use the composition root";

    if (program_floor(from) >= 0) {
        if (starts_with(to, "platform/")) {
            return to == "platform/pc.h" ? "" : "the program sees platform/pc.h alone";
        }
        const int to_floor = program_floor(top_folder(to));
        if (to_floor < 0) return "the program includes outside itself";
        if (top_folder(to) != from && to_floor >= program_floor(from))
            return "the program's folders include downward only";
        return "";
    }
    if (from == "map_picture") {
        if (starts_with(to, "map_picture/") || starts_with(to, "map/") ||
            starts_with(to, "common/") || to == "platform/pc.h" || to == "platform/pc/cp437.h")
            return "";
        return "the map picture sees the map, the shared declarations, pc.h and the character "
               "table";
    }
    if (from_layer == "platform/pc" || from_layer == "platform") {
        if (!starts_with(to, "platform/pc/") && to != "platform/pc.h")
            return "the PC sees neither its lines nor its front ends";
        return "";
    }
    if (from_layer == "platform/lines") {
        if (starts_with(to, "platform/lines/") || to == "platform/pc/line.h" ||
            to == "platform/pc/wait_set.h")
            return "";
        return "a line sees the line interface and the clock it is given, nothing else";
    }
    if (from_layer == "platform/terminal" || from_layer == "platform/batch") {
        if (starts_with(to, platform_layer(inc.file) + "/") || starts_with(to, "platform/pc/") ||
            to == "platform/pc.h")
            return "";
        return "a front end sees the PC only";
    }
    if (from_layer == "platform/headless") {
        if (starts_with(to, "platform/headless/") || starts_with(to, "platform/pc/") ||
            starts_with(to, "platform/lines/") || to == "platform/pc.h")
            return "";
        return "the harness sees the PC and the lines only";
    }
    if (from == "sim" && !starts_with(to, "sim/")) return "the stand-in BBS stands alone";
    return "";
}

TEST(Layering, EveryIncludeRunsDownward) {
    const std::vector<Include> includes = all_includes();
    ASSERT_GT(includes.size(), 100u) << "the source tree was not found at " << NAVIGOR_SOURCE_DIR;
    for (const Include& inc : includes) {
        const std::string why = forbidden(inc);
        EXPECT_EQ(why, "") << inc.file << ":" << inc.line << " includes " << inc.target;
    }
}

// The rule itself, on edges that must be refused and edges that must stand.
TEST(Layering, TheRuleRefusesTheEdgesThatCrossUpward) {
    struct Case {
        const char* file;
        const char* target;
        bool refused;
    };
    const Case cases[] = {
        {"console/term_window.cpp", "map/map_view.h", true},
        {"map/map_file.cpp", "game/tokens.h", true},
        {"serial/ticks.cpp", "control/program.h", true},
        {"console/capture.cpp", "serial/serial_port.h", true},
        {"game/pumps.cpp", "common/command_keys.h", false},
        {"control/program.cpp", "game/game_mode.h", false},
        {"game/haggle.cpp", "platform/pc/machine.h", true},
        {"game/haggle.cpp", "platform/pc.h", false},
        {"app/navigor.cpp", "control/program.h", false},
        {"platform/pc/io_ports.cpp", "app/line_factory.h", true},
        {"platform/pc/io_ports.cpp", "platform/lines/hayes_modem.h", true},
        {"platform/lines/tty_line.h", "platform/pc/uart_8250.h", true},
        {"platform/lines/tty_line.h", "platform/pc/line.h", false},
        {"platform/terminal/front_end.cpp", "platform/lines/tcp_link.h", true},
        {"platform/terminal/front_end.cpp", "platform/pc/machine.h", false},
        {"platform/terminal/front_end.cpp", "platform/headless/headless.h", true},
        {"app/navigor.cpp", "platform/headless/headless.h", true},
        {"tests/game/game_fixture.h", "platform/headless/headless.h", false},
        {"fuzz/game_chain.cpp", "platform/headless/headless.h", false},
        {"fuzz/hayes_modem.cpp", "platform/lines/hayes_modem.h", false},
        {"platform/batch/batch.cpp", "platform/lines/tcp_link.h", true},
        {"control/program.cpp", "platform/batch/batch.h", true},
        {"app/navigor_map.cpp", "platform/batch/batch.h", false},
        {"app/navigor_map.cpp", "map_picture/navigor_map.h", false},
        {"map_picture/picture_model.cpp", "map/map_store.h", false},
        {"map_picture/navigor_map.cpp", "common/settings.h", false},
        {"map_picture/navigor_map.cpp", "platform/pc.h", false},
        {"map_picture/xml_text.cpp", "platform/pc/cp437.h", false},
        {"map_picture/navigor_map.cpp", "platform/pc/machine.h", true},
        {"map_picture/navigor_map.cpp", "platform/batch/batch.h", true},
        {"map_picture/picture_model.cpp", "game/auto_map.h", true},
        {"map_picture/picture_model.cpp", "console/screen.h", true},
        {"map/view_cells.cpp", "platform/pc/cp437.h", true},
        {"map/map_file.cpp", "map_picture/picture_model.h", true},
        {"platform/pc/cp437.cpp", "map_picture/xml_text.h", true},
        {"platform/batch/batch.cpp", "map_picture/navigor_map.h", true},
        {"tests/map_picture/picture_test.cpp", "map_picture/svg_picture.h", false},
        {"bench/map_picture.cpp", "platform/batch/batch.h", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(forbidden({c.file, 1, c.target, false}) != "", c.refused)
            << c.file << " -> " << c.target;
    EXPECT_NE(forbidden({"map/map_file.cpp", 1, "unistd.h", true}), "");
    EXPECT_EQ(forbidden({"map/map_file.cpp", 1, "cstdio", true}), "");
    EXPECT_NE(forbidden({"platform/terminal/front_end.cpp", 1, "ncursesw/curses.h", true}), "");
    EXPECT_NE(forbidden({"bench/terminal_throughput.cpp", 1, "curses.h", true}), "");
    EXPECT_EQ(forbidden({"platform/terminal/curses_screen.cpp", 1, "ncursesw/curses.h", true}), "");
    EXPECT_EQ(forbidden({"map_picture/png_raster.cpp", 1, "librsvg/rsvg.h", true}), "");
    EXPECT_NE(forbidden({"map_picture/svg_picture.cpp", 1, "cairo.h", true}), "");
    EXPECT_NE(forbidden({"app/navigor.cpp", 1, "librsvg/rsvg.h", true}), "");
    EXPECT_EQ(forbidden({"tests/map_picture/program_test.cpp", 1, "cairo.h", true}), "");
}

} // namespace
