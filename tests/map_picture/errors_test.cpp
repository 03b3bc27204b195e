// What navigor-map refuses: maps the program would refuse (with the program's own fatal errors and
// status), a file it cannot open (at once, without asking for another name), bad arguments.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/map_picture/picture_fixture.h"

using picture_test::abort_text;
using picture_test::draw;
using picture_test::MapRun;

namespace {

// The text is repeated as it stands, so the caller supplies the LF that makes each copy a line of
// its own.
std::string lines(int count, const std::string& line) {
    std::string text;
    for (int i = 0; i < count; ++i) text += line;
    return text;
}

// A map file's raw contents and the bare message expected for it; the test passes the message
// through abort_text before comparing it with the error output.
struct RefusedMap {
    const char* name;
    std::string file;
    std::string message;
};

// The NUL case gives its length, 9, because a string built from the literal alone would end before
// the NUL, after 7 characters, and the file would hold nothing to refuse. The line of 170
// characters is one above the limit in its message.
TEST(MapPictureErrors, MapsTheProgramRefusesEndWithItsFatalError) {
    const RefusedMap cases[] = {
        {"152 lines", lines(152, "  1\n"), "Too many lines in Map file (150 max)"},
        {"170 characters and LF", "  1\n" + std::string(170, '-') + "\n",
         "Too many chars in Map file (169 max)"},
        {"a NUL byte", std::string("  1\n  2\0\n", 9),
         "a.map holds a NUL byte in line 2: not a map file"},
    };
    for (const RefusedMap& c : cases) {
        SCOPED_TRACE(c.name);
        const MapRun run = draw(c.file);
        EXPECT_TRUE(run.result.exited);
        EXPECT_EQ(run.result.status, 255);
        // The whole error output is compared, so a second message or a prompt would fail the test
        // as well.
        EXPECT_EQ(run.err, abort_text(c.message));
        EXPECT_EQ(run.out, "") << "no picture of a map the program cannot load";
    }
}

// The queued answer names a map that exists and loads. If the program asked for another name, it
// would draw that map and not end with 255, so the question could not go unnoticed.
TEST(MapPictureErrors, AFileThatDoesNotOpenEndsAtOnceWithoutAQuestion) {
    pc::Headless h;
    h.stdin_text("a.map\n"); // an answer that must never be read
    h.write_file("a.map", "  1\n");
    const MapRun run = picture_test::run_navigor_map(h, {"none.map"});
    EXPECT_EQ(run.result.status, 255);
    EXPECT_EQ(run.err, abort_text("Could not find none.map"));
    EXPECT_EQ(run.out, "");

    // A folder is no map file either.
    pc::Headless folder;
    // A folder exists under the name given, yet it must be reported in the same words as a name
    // that is not there.
    std::filesystem::create_directory(folder.dir() + "/maps");
    EXPECT_EQ(picture_test::run_navigor_map(folder, {"maps"}).err,
              abort_text("Could not find maps"));
}

// Both the folder and the file differ in case from the argument. The picture shows the name as it
// was typed, not as it is on the disk.
TEST(MapPictureErrors, FindsTheFileWhateverItsCase) {
    pc::Headless h;
    std::filesystem::create_directory(h.dir() + "/Maps");
    h.write_file("Maps/Mine.MAP", "  1     2\n");
    const MapRun run = picture_test::run_navigor_map(h, {"maps/mine.map", "--title", "t"});
    // Checked before parsing, since a failed run leaves no picture to read; the message then shows
    // the program's own error.
    ASSERT_EQ(run.result.status, 0) << run.err;
    const picture_test::SvgDocument doc = picture_test::read_svg(run.out);
    EXPECT_EQ(doc.with_class("numbered").size(), 2u);
    // Stops the test here if there is no such element, because the next line reads the first one.
    ASSERT_EQ(doc.with_class("file-name").size(), 1u);
    EXPECT_EQ(doc.with_class("file-name")[0]->text, "maps/mine.map");
}

// Tests both sides of the limit: 79 characters load and 80 do not. No file has the longer name,
// yet the error is about its length, so the length is checked before the file is looked for.
TEST(MapPictureErrors, ANameLongerThanTheProgramTakesIsRefused) {
    pc::Headless h;
    h.write_file(std::string(79, 'a'), "  1\n");
    EXPECT_EQ(picture_test::run_navigor_map(h, {std::string(79, 'a')}).result.status, 0);
    const MapRun too_long = picture_test::run_navigor_map(h, {std::string(80, 'a')});
    EXPECT_EQ(too_long.result.status, 255);
    EXPECT_EQ(too_long.err, abort_text("Map File Name too long (79 max)"));
}

// The arguments are well formed and the map loads, so this is a fatal error with status 255 and
// not a usage error with status 1.
TEST(MapPictureErrors, AnOutputThatCannotBeWrittenIsFatal) {
    pc::Headless h;
    h.write_file("a.map", "  1\n");
    const MapRun run = picture_test::run_navigor_map(h, {"a.map", "-o", "no/such/folder/a.svg"});
    EXPECT_EQ(run.result.status, 255);
    EXPECT_EQ(run.err, abort_text("Could not write no/such/folder/a.svg"));
}

// The problem is just the beginning of the expected message. The last scale case relies on this,
// as its text stops before the end of the sentence.
struct BadArguments {
    std::vector<std::string> args;
    std::string problem;
};

TEST(MapPictureErrors, BadArgumentsGiveTheUsageAndStatus1) {
    // Control characters in an argument are shown in caret form, ESC as ^[ and BEL as ^G, so that
    // a terminal does not act on them. The sector limit, 32767, is the largest signed 16-bit
    // number. A scale of nan is refused like 0, since it is not above 0 either.
    const BadArguments cases[] = {
        {{}, "which map file?"},
        {{"a.map", "b.map"}, "one map file at a time (a.map, then b.map)"},
        {{"a.map", "--frobnicate"}, "unknown option --frobnicate"},
        {{"a.map", "-\x1b]0;owned\x07"}, "unknown option -^[]0;owned^G"},
        {{"a.map", "-o"}, "-o needs a value"},
        {{"a.map", "-o", "a.gif"}, "-o names a file ending in .svg or .png"},
        {{"a.map", "--sector", "x"}, "--sector takes a sector number from 0 to 32767"},
        {{"a.map", "--sector", "-3"}, "--sector takes a sector number from 0 to 32767"},
        {{"a.map", "--sector", "32768"}, "--sector takes a sector number from 0 to 32767"},
        {{"a.map", "--scale", "0"}, "--scale takes a number above 0"},
        {{"a.map", "--scale", "nan"}, "--scale takes a number above 0"},
        {{"a.map", "--scale", "100"}, "--scale makes the picture "},
    };
    for (const BadArguments& c : cases) {
        SCOPED_TRACE(c.problem);
        pc::Headless h;
        // The map is valid and present, so a refusal can come from the arguments alone.
        h.write_file("a.map", "  1\n");
        const MapRun run = picture_test::run_navigor_map(h, c.args);
        EXPECT_EQ(run.result.status, 1);
        // Searching backwards from position 0 can match just at the start, which makes this a test
        // for a prefix.
        EXPECT_EQ(run.err.rfind("navigor-map: " + c.problem, 0), 0u) << run.err;
        EXPECT_NE(run.err.find("\nUse: navigor-map MAPFILE"), std::string::npos);
        EXPECT_EQ(run.out, "");
    }
    // Help that was asked for is a success: the usage goes to the standard output with status 0,
    // no map is needed, and the error output stays empty.
    pc::Headless h;
    const MapRun help = picture_test::run_navigor_map(h, {"--help"});
    EXPECT_EQ(help.result.status, 0);
    EXPECT_EQ(help.out.rfind("Use: navigor-map MAPFILE", 0), 0u);
    EXPECT_EQ(help.err, "");
}

} // namespace
