// The command line as a table: the arguments, the settings they leave, what is printed and how the
// program ends when it refuses them.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "control_fixture.h"
#include "tests/support/program_at_start.h"

namespace {

using namespace control_test;

const std::string usage_text = "Use: navigor [com port] [baudnum] [7bit / 8bit] [odd / even]\n"
                               "             [bbs: <ph#>] [pulse]\n"
                               "             [map: <name>]\n"
                               "             [save: <name>] [append]\n"
                               "     Default = Com1, 1200 baud, 8 bit, no parity, ZN.MAP, ZN.SAV\n"
                               "     Bauds = 300, 600, 1200, 2400, 4800, 9600, 19200, 38400\n"
                               "     I.e.  = navigor com2 2400 map: mine.map bbs: 555-1234\n";

std::string abort_text(const std::string& message) {
    return "\nABORT:- " + message + "\n";
}

// The line beside the usage text that names the word the command line did not understand.
std::string unknown_word(const std::string& word) {
    return "navigor: " + word +
           " is not a word navigor knows; NONE, NOINT, AUTOMAP, BARGAIN, INITMAP and LINE: are "
           "described in man navigor\n";
}

// What a row expects: the settings it leaves (when the parser returns), or the end it makes.
struct Expect {
    int16_t com_port = 1;
    uint16_t baud = 1200;
    int16_t baud_code = 4;
    int16_t parity = 2;
    int16_t data_bits = 3;
    std::string map_file_name = "zn.map";
    std::string phone_number = "";
    std::string save_file_name = "zn.sav";
    std::string save_mode = "wb";
    std::string line = "MODEM";
    int16_t noint = 0, automap = 0, pulse = 0, bargain = 0;
};

struct Row {
    std::vector<std::string> args;
    std::function<void(Expect&)> differs = [](Expect&) {};
    int status = -1; // -1: the parser returns
    std::string out = "";
    std::string err = "";
};

const std::string long_name = std::string(80, 'N');
const std::string longest_name = std::string(79, 'N');

const Row rows[] = {
    {{}},
    {{"com2", "2400", "even", "7bit"},
     [](Expect& e) {
         e.com_port = 2, e.baud = 2400, e.baud_code = 5, e.parity = 3, e.data_bits = 2;
     }},
    {{"CoM2", "2400", "EVEN", "7Bit"},
     [](Expect& e) {
         e.com_port = 2, e.baud = 2400, e.baud_code = 5, e.parity = 3, e.data_bits = 2;
     }},
    {{"odd", "none"}},
    {{"none", "odd"}, [](Expect& e) { e.parity = 1; }},
    {{"com4", "8bit", "com3"}, [](Expect& e) { e.com_port = 3; }},
    {{"1250"}, [](Expect& e) { e.baud = 1250; }},
    {{"300"}, [](Expect& e) { e.baud = 300, e.baud_code = 2; }},
    {{"399"}, [](Expect& e) { e.baud = 399, e.baud_code = 2; }},
    {{"38400"}, [](Expect& e) { e.baud = 38400, e.baud_code = 9; }},
    {{"2400X"}, [](Expect& e) { e.baud = 2400, e.baud_code = 5; }},
    {{" +9600"}, [](Expect& e) { e.baud = 9600, e.baud_code = 7; }},
    {{"noint", "automap", "pulse", "bargain"},
     [](Expect& e) { e.noint = -1, e.automap = -1, e.pulse = -1, e.bargain = -1; }},
    {{"append", "save:", "log.txt"},
     [](Expect& e) { e.save_mode = "ab", e.save_file_name = "LOG.TXT"; }},
    {{"bbs:", "555-1234a", "map:", "mine.map"},
     [](Expect& e) { e.phone_number = "555-1234A", e.map_file_name = "MINE.MAP"; }},
    // A value is never taken for a keyword.
    {{"map:", "bbs:"}, [](Expect& e) { e.map_file_name = "BBS:"; }},
    {{"line:", "/dev/ttyUSB0"}, [](Expect& e) { e.line = "/DEV/TTYUSB0"; }},
    {{"line:", "modem", "com2"}, [](Expect& e) { e.com_port = 2; }},
    {{"map:", longest_name}, [](Expect& e) { e.map_file_name = longest_name; }},
    // Refused: the speed.
    {{"com5"}, {}, 1, usage_text, unknown_word("COM5")},
    {{"fast"}, {}, 1, usage_text, unknown_word("FAST")},
    {{"map:x.map"}, {}, 1, usage_text, unknown_word("MAP:X.MAP")},
    // The word in force at the end is the one named; a later valid speed leaves nothing to say.
    {{"fast", "com5"}, {}, 1, usage_text, unknown_word("COM5")},
    {{"fast", "2400"}, [](Expect& e) { e.baud = 2400, e.baud_code = 5; }},
    {{"2400", "fast"}, {}, 1, usage_text, unknown_word("FAST")},
    {{"fast", "9999"}, {}, 1, usage_text}, // a number, only not a speed
    // Control characters in the word reach the user's terminal escaped.
    {{"\x1b]0;owned\a"}, {}, 1, usage_text, unknown_word("^[]0;OWNED^G")},
    {{"-300"}, {}, 1, usage_text},
    // A negative number never becomes a speed, though it wraps onto one in 16 bits.
    {{"-65236"}, {}, 1, usage_text},
    {{"-65200"}, {}, 1, usage_text},
    {{"-65236", "2400"}, [](Expect& e) { e.baud = 2400, e.baud_code = 5; }},
    {{"2400", "-65236"}, {}, 1, usage_text},
    {{"65536"}, {}, 1, usage_text},
    {{"65836"}, {}, 1, usage_text}, // would wrap to 300
    {{"70000000000000000000300"}, {}, 1, usage_text},
    {{"65836", "2400"}, [](Expect& e) { e.baud = 2400, e.baud_code = 5; }},
    // Refused: a missing value, a value too long for its field, a comma.
    {{"com2", "map:"}, {}, 255, "", abort_text("Missing Map File Name")},
    {{"bbs:"}, {}, 255, "", abort_text("Missing BBS Phone #")},
    {{"save:"}, {}, 255, "", abort_text("Missing Save Filename")},
    {{"line:"}, {}, 255, "", abort_text("Missing Line Name")},
    {{"map:", long_name}, {}, 255, "", abort_text("Map File Name too long (79 max)")},
    {{"bbs:", std::string(80, '5')}, {}, 255, "", abort_text("BBS Phone # too long (79 max)")},
    {{"bbs:", "555,1234"}, {}, 1, "Spaces only please!\n"},
    {{"map:", "fast", "bbs:", "1,2"}, {}, 1, "Spaces only please!\n"},
};

using CommandLine = test_support::ProgramAtStart;

TEST_F(CommandLine, ArgumentsGiveSettingsOrAreRefused) {
    for (const Row& row : rows) {
        std::string shown;
        for (const std::string& a : row.args) shown += "[" + a + "] ";
        SCOPED_TRACE(shown);
        reset_program_state();
        pc::Headless h;
        control_test::CommandLine line(row.args);
        pc::RunResult result = h.run([&] { parse_command_line(line.argc(), line.argv()); });
        EXPECT_EQ(plain(h.out()), row.out);
        EXPECT_EQ(plain(h.err()), row.err);
        if (row.status >= 0) {
            EXPECT_TRUE(result.exited);
            EXPECT_EQ(result.status, row.status);
            continue;
        }
        ASSERT_FALSE(result.exited);
        Expect e;
        row.differs(e);
        EXPECT_EQ(settings.com_port, e.com_port);
        EXPECT_EQ(settings.baud, e.baud);
        EXPECT_EQ(settings.baud_code, e.baud_code);
        EXPECT_EQ(settings.parity, e.parity);
        EXPECT_EQ(settings.data_bits, e.data_bits);
        EXPECT_EQ(settings.map_file_name, e.map_file_name);
        EXPECT_EQ(settings.phone_number, e.phone_number);
        EXPECT_EQ(settings.save_file_name, e.save_file_name);
        EXPECT_EQ(settings.save_mode, e.save_mode);
        EXPECT_EQ(settings.line, e.line);
        EXPECT_EQ(settings.noint, e.noint);
        EXPECT_EQ(settings.automap, e.automap);
        EXPECT_EQ(settings.pulse, e.pulse);
        EXPECT_EQ(settings.bargain, e.bargain);
    }
}

// INITMAP writes the template at once, under the name in force when it is met; a bad speed later
// still leaves the template behind.
TEST_F(CommandLine, InitmapWritesTheTemplateUnderTheNameInForce) {
    struct Case {
        std::vector<std::string> args;
        std::string written;     // the file that holds the template afterwards
        std::string not_written; // a file that must not exist
        std::string map_file_name;
        int status; // -1: the parser returns
    } cases[] = {
        {{"initmap", "map:", "a.map"}, "zn.map", "A.MAP", "A.MAP", -1},
        {{"map:", "a.map", "initmap"}, "A.MAP", "zn.map", "A.MAP", -1},
        {{"initmap", "fast"}, "zn.map", "A.MAP", "zn.map", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        reset_program_state();
        pc::Headless h;
        control_test::CommandLine line(c.args);
        pc::RunResult result = h.run([&] { parse_command_line(line.argc(), line.argv()); });
        EXPECT_EQ(result.exited ? result.status : -1, c.status);
        const std::string map = h.read_file(c.written);
        EXPECT_EQ(map.size(), 101u * 126u) << "101 lines of 124 characters and CR LF";
        EXPECT_EQ(map.substr(49 * 126 + 67, 1), "1") << "sector 1 at row 49, column 67";
        EXPECT_EQ(h.read_file(c.not_written), "");
        EXPECT_EQ(settings.map_file_name, c.map_file_name);
    }
}

// A template that cannot be written ends the program while the command line is read.
TEST_F(CommandLine, InitmapIntoAMissingDirectoryIsFatal) {
    pc::Headless h;
    control_test::CommandLine line({"map:", "nowhere/a.map", "initmap"});
    pc::RunResult result = h.run([&] { parse_command_line(line.argc(), line.argv()); });
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.status, 255);
    EXPECT_EQ(plain(h.err()), abort_text("Could not write NOWHERE/A.MAP)"));
}

} // namespace
