// DOS files: text translation on reading and writing, binary mode, the look-ahead end test, and
// the replacing create that never leaves a half-written file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/headless/headless.h"
#include "platform/pc.h"
#include "platform/pc/dos_files.h"

namespace {

using pc::Headless;

// Reads a whole file the way the map loader does: test for more data before every byte.
std::string read_all(const char* name, const char* mode, int* passes = nullptr) {
    std::string got;
    const int f = pc::dos_open(name, mode);
    EXPECT_GE(f, 0) << name;
    if (f < 0) return got;
    int n = 0;
    while (!pc::dos_at_end(f)) {
        const int c = pc::dos_read_byte(f);
        EXPECT_GE(c, 0);
        if (c < 0) break;
        got.push_back(char(c));
        ++n;
    }
    EXPECT_EQ(pc::dos_read_byte(f), -1);
    EXPECT_FALSE(pc::dos_read_failed(f));
    pc::dos_close(f);
    if (passes) *passes = n;
    return got;
}

void write_all(int f, const std::string& bytes) {
    for (char c : bytes) EXPECT_TRUE(pc::dos_write_byte(f, uint8_t(c)));
}

TEST(DosFiles, TextModeReading) {
    const struct {
        const char* name;
        std::string file;
        std::string text;
    } cases[] = {
        {"CR LF becomes LF", "one\r\ntwo\r\n", "one\ntwo\n"},
        {"a lone CR is kept", "a\rb\r\n\r", "a\rb\n\r"},
        {"Ctrl-Z ends the file", "kept\r\n\x1agone\r\n", "kept\n"},
        {"a last line without LF", "first\r\nlast", "first\nlast"},
        {"LF alone stays LF", "x\ny\n", "x\ny\n"},
        {"an empty file", "", ""},
        {"Ctrl-Z at once", "\x1a", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Headless h;
        h.write_file("map.txt", c.file);
        std::string got;
        h.run([&] { got = read_all("map.txt", "r"); });
        EXPECT_EQ(got, c.text);
    }
}

TEST(DosFiles, BinaryModeIsUntranslated) {
    Headless h;
    const std::string bytes("a\r\nb\x1a\r\x00z", 8);
    h.write_file("up.bin", bytes);
    std::string got;
    h.run([&] { got = read_all("up.bin", "rb"); });
    EXPECT_EQ(got, bytes);
}

TEST(DosFiles, TextModeWritingAndAppending) {
    Headless h;
    h.run([] {
        int f = pc::dos_open("out.txt", "w");
        ASSERT_GE(f, 0);
        write_all(f, "a\nb\rc");
        EXPECT_TRUE(pc::dos_close(f));
        f = pc::dos_open("out.txt", "a");
        write_all(f, "\nd\n");
        EXPECT_TRUE(pc::dos_close(f));
        f = pc::dos_open("raw.bin", "wb");
        write_all(f, "a\nb");
        EXPECT_TRUE(pc::dos_close(f));
    });
    EXPECT_EQ(h.read_file("out.txt"), "a\r\nb\rc\r\nd\r\n");
    EXPECT_EQ(h.read_file("raw.bin"), "a\nb");
}

TEST(DosFiles, OpenFailures) {
    Headless h;
    h.run([] {
        EXPECT_EQ(pc::dos_open("missing.map", "r"), -1);
        EXPECT_EQ(pc::dos_open("nodir/new.txt", "w"), -1);
        mkdir("sub", 0755);
        EXPECT_EQ(pc::dos_open("sub", "r"), -1) << "a directory is not a file";
        EXPECT_EQ(pc::dos_open("x.txt", "r+"), -1) << "read-write is not offered";
        EXPECT_EQ(pc::dos_open("x.txt", "q"), -1);
        EXPECT_FALSE(pc::dos_close(42));
        EXPECT_EQ(pc::dos_read_byte(42), -1);
        EXPECT_FALSE(pc::dos_write_byte(42, 'a'));
    });
}

TEST(DosFiles, HandlesRunOutAndComeBack) {
    Headless h;
    h.write_file("f", "x");
    h.run([] {
        std::vector<int> handles;
        for (int i = 0; i < pc::DosFiles::max_open; ++i) handles.push_back(pc::dos_open("f", "r"));
        for (int f : handles) EXPECT_GT(f, 2);
        EXPECT_EQ(pc::dos_open("f", "r"), -1);
        pc::dos_close(handles[3]);
        EXPECT_EQ(pc::dos_open("f", "r"), handles[3]);
    });
}

TEST(DosFiles, ReadingAFileOpenedForWritingFails) {
    Headless h;
    h.run([] {
        const int f = pc::dos_open("w.txt", "w");
        EXPECT_EQ(pc::dos_read_byte(f), -1);
        EXPECT_TRUE(pc::dos_read_failed(f));
        pc::dos_close(f);
    });
}

TEST(DosFiles, ReplacingCreateCommitsAtClose) {
    Headless h;
    h.write_file("zn.map", "old\r\n");
    chmod((h.dir() + "/zn.map").c_str(), 0640);
    h.run([&] {
        const int f = pc::dos_create_replacing("ZN.MAP", true);
        ASSERT_GE(f, 0);
        write_all(f, "new\n");
        EXPECT_EQ(h.read_file("zn.map"), "old\r\n") << "nothing changes before close";
        EXPECT_TRUE(pc::dos_close(f));
    });
    EXPECT_EQ(h.read_file("zn.map"), "new\r\n");
    struct stat st {};
    ASSERT_EQ(stat((h.dir() + "/zn.map").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u) << "the replacement keeps the old file's permissions";
    int entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(h.dir())) ++entries;
    EXPECT_EQ(entries, 1) << "no temporary file is left";
}

TEST(DosFiles, ReplacingCreateFailsWithoutHarm) {
    Headless h;
    h.run([&] {
        EXPECT_EQ(pc::dos_create_replacing("nodir/zn.map", true), -1);
        mkdir("taken", 0755);
        h.write_file("taken/keep", "inside");
        EXPECT_EQ(pc::dos_create_replacing("taken", false), -1) << "a directory is not replaced";
    });
    EXPECT_EQ(h.read_file("taken/keep"), "inside");
}

TEST(DosFiles, ReplacingFileLeftOpenIsDiscarded) {
    Headless h; // for its directory
    h.write_file("zn.map", "old");
    {
        pc::DosFiles files; // ends with the handle open, as when the program dies mid-save
        const int f = files.create_replacing("zn.map", false);
        ASSERT_GE(f, 0);
        EXPECT_TRUE(files.write_byte(f, 'n'));
    }
    EXPECT_EQ(h.read_file("zn.map"), "old");
    int entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(h.dir())) ++entries;
    EXPECT_EQ(entries, 1);
}

TEST(DosFiles, ReplacingThroughALinkKeepsTheLink) {
    Headless h;
    mkdir((h.dir() + "/maps").c_str(), 0755);
    h.write_file("maps/real.map", "old");
    ASSERT_EQ(symlink("maps/real.map", (h.dir() + "/zn.map").c_str()), 0);
    h.run([] {
        const int f = pc::dos_create_replacing("zn.map", false);
        write_all(f, "new");
        EXPECT_TRUE(pc::dos_close(f));
    });
    EXPECT_EQ(h.read_file("maps/real.map"), "new");
    struct stat st {};
    ASSERT_EQ(lstat((h.dir() + "/zn.map").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
}

TEST(DosFiles, AtEndLooksAhead) {
    Headless h;
    h.write_file("three.txt", "a\r\nb\r\nc\r\n\x1a");
    int passes = 0;
    h.run([&] { read_all("three.txt", "r", &passes); });
    EXPECT_EQ(passes, 6) << "one pass per byte, none after the last";
}

} // namespace
