// The DOS name rule: exact match, else the one entry that matches without regard to case, else the
// name as given.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "platform/headless/headless.h"
#include "platform/pc.h"
#include "platform/pc/name_rule.h"

namespace {

TEST(NameRule, ResolvesComponentByComponent) {
    pc::Headless h; // a fresh working directory
    mkdir("maps", 0755);
    mkdir("Both", 0755);
    mkdir("both", 0755);
    h.write_file("maps/mine.map", "m");
    h.write_file("Zn.Map", "z");
    h.write_file("exact.MAP", "e");
    h.write_file("EXACT.map", "E");
    const std::string dir = h.dir();
    const struct {
        std::string given;
        std::string resolved;
    } cases[] = {
        {"zn.map", "Zn.Map"},
        {"ZN.MAP", "Zn.Map"},
        {"MAPS/MINE.MAP", "maps/mine.map"},
        {"maps/mine.map", "maps/mine.map"},
        {"exact.MAP", "exact.MAP"},           // an exact match wins over the others
        {"Exact.Map", "Exact.Map"},           // two case matches: neither is chosen
        {"BOTH/x", "BOTH/x"},                 // likewise for a directory
        {"NEW.MAP", "NEW.MAP"},               // a file to be created keeps its name
        {"MAPS/NEW/X.MAP", "maps/NEW/X.MAP"}, // beyond a missing directory, as given
        {"./MAPS//MINE.MAP", "./maps/mine.map"},
        {"maps/../ZN.MAP", "maps/../Zn.Map"},
        {dir + "/MAPS/MINE.MAP", dir + "/maps/mine.map"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(pc::resolve_dos_name(c.given), c.resolved) << c.given;
}

TEST(NameRule, FilesOpenThroughIt) {
    pc::Headless h;
    mkdir("Maps", 0755);
    h.write_file("Maps/Mine.map", "found");
    std::string got;
    h.run([&] {
        const int f = pc::dos_open("MAPS/MINE.MAP", "rb");
        ASSERT_GE(f, 0);
        while (!pc::dos_at_end(f)) got.push_back(char(pc::dos_read_byte(f)));
        pc::dos_close(f);
        const int g = pc::dos_open("MAPS/CAPTURE.TXT", "wb");
        pc::dos_write_byte(g, 'c');
        pc::dos_close(g);
    });
    EXPECT_EQ(got, "found");
    EXPECT_EQ(h.read_file("Maps/CAPTURE.TXT"), "c");
}

// A harness keeps names within its folders: a name that leaves them finds nothing and makes
// nothing, also when the name rule would have found a file there; names within work as ever.
TEST(NameRule, NamesKeptWithinTheFolders) {
    pc::Headless outside; // a folder beside the harness's own, with a file in it
    outside.write_file("Out.map", "o");
    const std::string beside = outside.dir();
    pc::Headless h;
    h.keep_files_within_folders();
    mkdir("maps", 0755);
    h.write_file("maps/Mine.map", "m");
    const std::string dir = h.dir();
    const std::string home = h.home_dir();
    const struct {
        std::string given;
        bool within;
    } cases[] = {
        {"MAPS/MINE.MAP", true},
        {"./maps/../NEW.MAP", true},
        {dir + "/MAPS/MINE.MAP", true},
        {home + "/ZN.MAP.RESCUE", true},
        {"../" + dir.substr(dir.rfind('/') + 1) + "/NEW.MAP", false}, // out and back: judged out
        {"../x", false},
        {"maps/../../x", false},
        {"maps/a/b/../../NEW.MAP", true},
        {dir + "/maps/../../x", false},
        {beside + "/OUT.MAP", false},
        {dir + "/../x", false},
        {"/ZM", false},
        {"/", false},
    };
    for (const auto& c : cases) {
        const std::string resolved = pc::resolve_dos_name(c.given);
        EXPECT_EQ(resolved.find("/.out-of-reach/") == std::string::npos, c.within)
            << c.given << " -> " << resolved;
    }
    EXPECT_EQ(pc::resolve_dos_name("MAPS/MINE.MAP"), "maps/Mine.map");
    int made = 0;
    int found = 0;
    h.run([&] {
        made = pc::dos_create_replacing((beside + "/NEW.MAP").c_str(), true);
        if (made >= 0) pc::dos_close(made);
        found = pc::dos_open((beside + "/OUT.MAP").c_str(), "r");
    });
    EXPECT_EQ(made, -1) << "nothing is made outside";
    EXPECT_EQ(found, -1) << "nor found";
    EXPECT_EQ(outside.read_file("NEW.MAP"), "");
}

// Without it, and once the harness that asked has ended, names go where they lead.
TEST(NameRule, NamesAreFreeOnceTheKeepingHarnessEnds) {
    {
        pc::Headless kept;
        kept.keep_files_within_folders();
    }
    pc::Headless h;
    EXPECT_EQ(pc::resolve_dos_name("/"), "/");
    EXPECT_EQ(pc::resolve_dos_name("../x"), "../x");
}

} // namespace
