// DOS files: text translation on reading and writing, binary mode, the look-ahead end test, the
// replacing create that never leaves a half-written file, the rewrite in place, the read-only
// attribute, opens that never wait, and the folder requests.
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/headless/headless.h"
#include "platform/pc.h"
#include "platform/pc/dos_files.h"
#include "tests/support/file_size_limit.h"

namespace {

using pc::Headless;

// Reads a whole file the way the map loader does: test for more data before every byte.
std::string read_all(const char* name, const char* mode, int* passes = nullptr) {
    // The checks here are not fatal, so a failed open returns the empty string by itself and
    // leaves passes untouched.
    std::string got;
    const int f = pc::dos_open(name, mode);
    EXPECT_GE(f, 0) << name;
    if (f < 0) return got;
    int n = 0;
    // Once the end test has said there is more, the read must deliver a byte. The break below
    // keeps a reader that breaks this rule from looping forever.
    while (!pc::dos_at_end(f)) {
        const int c = pc::dos_read_byte(f);
        EXPECT_GE(c, 0);
        if (c < 0) break;
        got.push_back(char(c));
        ++n;
    }
    // Reading past the end gives -1 again and does not count as a failure; dos_read_failed tells
    // the two apart.
    EXPECT_EQ(pc::dos_read_byte(f), -1);
    EXPECT_FALSE(pc::dos_read_failed(f));
    pc::dos_close(f);
    if (passes) *passes = n;
    return got;
}

// Goes through the single-byte call, so text handles translate each LF on the way. It expects
// every byte to be accepted, which means a test whose disk is full may use it only while errors
// are still held back until close.
void write_all(int f, const std::string& bytes) {
    for (char c : bytes) EXPECT_TRUE(pc::dos_write_byte(f, uint8_t(c)));
}

// Only a CR directly before an LF is dropped. In "a\rb\r\n\r" the first and the last CR stay and
// the middle one goes. Ctrl-Z, 0x1a, ends the text wherever it stands, and nothing behind it is
// returned.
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
    // The length is given because the bytes contain a NUL, at which a plain literal would be cut
    // off.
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
        // The lone CR before the c must come out unchanged; only the LF gains a CR.
        write_all(f, "a\nb\rc");
        EXPECT_TRUE(pc::dos_close(f));
        // Appending goes on right behind the c, and the translation works there as it does in a
        // new file.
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

// A block goes into a file as its bytes one by one would: every LF of a text file as CR LF, also
// where the buffer fills between the CR and the LF or a block ends there, whatever the blocks'
// sizes, for every kind of handle.
TEST(DosFiles, BlocksAreWrittenAsTheirBytesOneByOne) {
    std::string bytes(4095, 'x'); // the first LF's CR fills the buffer
    // Each line ends in CR and Ctrl-Z and is followed by the next LF, so neither byte may be taken
    // for part of a line end or for the end of the file when writing.
    for (int i = 0; bytes.size() < 10000; ++i) bytes += "\nline " + std::to_string(i) + "\r\x1a";
    std::string as_text;
    // The expected text is built independently of the code under test: CR LF for each LF and the
    // byte itself otherwise.
    for (const char c : bytes) as_text += c == '\n' ? std::string("\r\n") : std::string(1, c);
    // The ways of getting a handle for writing. The flag says whether that handle translates, and
    // so which of the two expected contents applies.
    const struct {
        const char* name;
        int (*create)(); // the handle to write, zn.map existing beforehand
        bool text;
    } kinds[] = {
        {"open w", [] { return pc::dos_open("zn.map", "w"); }, true},
        {"open ab", [] { return pc::dos_open("zn.map", "ab"); }, false},
        {"replacing", [] { return pc::dos_create_replacing("zn.map", true); }, true},
        {"in place", [] { return pc::dos_create_in_place("zn.map", true); }, true},
    };
    for (const auto& kind : kinds) {
        // Size 4095 makes the first block end just before the first LF, so the next block begins
        // with it. The last size writes everything in one call.
        for (const size_t block : {size_t(1), size_t(7), size_t(4095), bytes.size()}) {
            SCOPED_TRACE(std::string(kind.name) + ", blocks of " + std::to_string(block));
            Headless h;
            // The rewrite in place needs an existing file, and appending to an empty one gives the
            // same result as creating it.
            h.write_file("zn.map", "");
            h.run([&] {
                const int f = kind.create();
                ASSERT_GE(f, 0);
                for (size_t at = 0; at < bytes.size(); at += block) {
                    const size_t count = std::min(block, bytes.size() - at);
                    EXPECT_TRUE(pc::dos_write_bytes(f, bytes.data() + at, count));
                }
                // A block of no bytes succeeds and adds nothing.
                EXPECT_TRUE(pc::dos_write_bytes(f, "", 0));
                EXPECT_TRUE(pc::dos_close(f));
            });
            EXPECT_EQ(h.read_file("zn.map"), kind.text ? as_text : bytes);
        }
    }
}

// A block read and a line read take what the bytes one by one would (dos_read_byte, and for a line
// dos_at_end before each), also where a CR LF or a Ctrl-Z meets the end of the 4 KiB buffer, and
// leave the handle where those would: a text reader stopped at a Ctrl-Z reads on from it in binary.
TEST(DosFiles, BlocksAndLinesAreReadAsTheirBytesOneByOne) {
    std::string long_lines;
    // Line lengths run from 0 to 299 and start over, which puts the line ends at shifting
    // distances from the buffer's edges.
    for (int i = 0; long_lines.size() < 9000; ++i)
        long_lines += std::string(size_t(i % 300), 'y') + "\r\n";
    // With 4095 letters the CR is the last byte of the first buffer and its LF the first of the
    // next. With 4096 letters the Ctrl-Z opens the second buffer.
    const std::string files[] = {
        "one\r\ntwo\nthree\r\r\nlast",
        std::string(4095, 'x') + "\r\nafter the buffer's end\r",
        std::string(4096, 'x') + "\x1a" + "tail\r\n\x1a",
        "\x1a" + std::string("at once"),
        "",
        long_lines,
    };
    for (const std::string& file : files) {
        for (const char* mode : {"r", "rb"}) {
            SCOPED_TRACE(std::string(mode) + ", a file of " + std::to_string(file.size()));
            Headless h;
            h.write_file("zn.map", file);
            h.run([&] {
                // The reference comes from the byte-wise calls on the same file: expected is what
                // the mode gives, expected_rest what is left after switching to binary. In mode
                // "rb" the rest is empty; in "r" it begins with the Ctrl-Z, if there is one.
                std::string expected, expected_rest;
                int f = pc::dos_open("zn.map", mode);
                while (!pc::dos_at_end(f)) expected.push_back(char(pc::dos_read_byte(f)));
                pc::dos_set_text_mode(f, false);
                for (int c; (c = pc::dos_read_byte(f)) >= 0;) expected_rest.push_back(char(c));
                pc::dos_close(f);

                // Capacity 1 returns every byte as a line of its own, 3 and 199 cut long lines
                // into pieces, and 5000, the size of the array below, holds the longest line here
                // whole.
                for (const size_t capacity : {size_t(1), size_t(3), size_t(199), size_t(5000)}) {
                    SCOPED_TRACE("lines of up to " + std::to_string(capacity));
                    f = pc::dos_open("zn.map", mode);
                    std::string lines;
                    char line[5000];
                    for (size_t n; (n = pc::dos_read_line(f, line, capacity)) > 0;) {
                        // A line may stop short of the capacity only at an LF or at the end of the
                        // data.
                        EXPECT_TRUE(n == capacity || line[n - 1] == '\n' || pc::dos_at_end(f));
                        EXPECT_EQ(std::count(line, line + n, '\n'), line[n - 1] == '\n' ? 1 : 0)
                            << "an LF ends a line";
                        lines.append(line, n);
                    }
                    EXPECT_EQ(lines, expected);
                    EXPECT_FALSE(pc::dos_read_failed(f));
                    // The line reads must have left the handle exactly at the end mark, or the
                    // rest read in binary would differ from the reference.
                    pc::dos_set_text_mode(f, false);
                    std::string rest;
                    for (size_t n; (n = pc::dos_read_bytes(f, line, capacity)) > 0;)
                        rest.append(line, n);
                    EXPECT_EQ(rest, expected_rest);
                    pc::dos_close(f);
                }
                f = pc::dos_open("zn.map", mode);
                // A block of 7 bytes does not divide the 4096 of the buffer, so some reads have to
                // span two fillings.
                char block[7];
                std::string blocks;
                for (size_t n; (n = pc::dos_read_bytes(f, block, sizeof block)) > 0;)
                    blocks.append(block, n);
                EXPECT_EQ(blocks, expected);
                // Still in the mode it was opened with, so a text handle must keep reporting the
                // end at a Ctrl-Z even though more bytes follow.
                EXPECT_EQ(pc::dos_read_line(f, block, sizeof block), 0u);
                pc::dos_close(f);
            });
        }
    }
}

// A block that meets a write error stops there and says so; the handle writes nothing more.
TEST(DosFiles, ABlockStopsAtAWriteError) {
    Headless h;
    h.write_file("in.txt", "x");
    // A file size limit stands in for a full disk. It is set after in.txt is written and lifted
    // before the result is read.
    test_support::FileSizeLimit full_disk(2048);
    ASSERT_TRUE(full_disk.in_force());
    h.run([] {
        const int in = pc::dos_open("in.txt", "r");
        EXPECT_FALSE(pc::dos_write_bytes(in, "a", 1)) << "a file open for reading";
        EXPECT_FALSE(pc::dos_write_bytes(42, "a", 1)) << "no such handle";
        pc::dos_close(in);
        const int f = pc::dos_open("big.bin", "wb");
        const std::string block(3000, 'b');
        // 3000 bytes exceed the limit of 2048 but fit into the 4096 of the buffer, so nothing has
        // reached the file and no error can show yet.
        EXPECT_TRUE(pc::dos_write_bytes(f, block.data(), block.size())) << "still in the buffer";
        // The second block brings the total to 6000, more than the buffer holds. The write this
        // forces runs into the limit.
        EXPECT_FALSE(pc::dos_write_bytes(f, block.data(), block.size())) << "past the limit";
        EXPECT_FALSE(pc::dos_write_bytes(f, "c", 1));
        // The error sticks to the handle and close reports it too, so a caller that looks only at
        // close still learns of the loss.
        EXPECT_FALSE(pc::dos_close(f));
    });
    full_disk.lift();
    EXPECT_LE(h.read_file("big.bin").size(), 2048u);
}

TEST(DosFiles, OpenFailures) {
    Headless h;
    h.run([] {
        EXPECT_EQ(pc::dos_open("missing.map", "r"), -1);
        EXPECT_EQ(pc::dos_open("nodir/new.txt", "w"), -1);
        // Makes the name exist, so that the open below fails for being a folder and not for being
        // missing.
        mkdir("sub", 0755);
        EXPECT_EQ(pc::dos_open("sub", "r"), -1) << "a directory is not a file";
        EXPECT_EQ(pc::dos_open("x.txt", "r+"), -1) << "read-write is not offered";
        EXPECT_EQ(pc::dos_open("x.txt", "q"), -1);
        // Handle 42 was not opened here. Calls on such a number must report failure through their
        // usual results.
        EXPECT_FALSE(pc::dos_close(42));
        EXPECT_EQ(pc::dos_read_byte(42), -1);
        EXPECT_FALSE(pc::dos_write_byte(42, 'a'));
    });
}

// Counts what lies directly in the folder, subfolders and names beginning with a dot included, so
// a temporary file left behind shows up in the number.
int entries_of(const std::string& dir) {
    int entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir)) ++entries;
    return entries;
}

TEST(DosFiles, HandlesRunOutAndComeBack) {
    Headless h;
    h.write_file("f", "x");
    h.run([] {
        std::vector<int> handles;
        for (int i = 0; i < pc::DosFiles::max_open; ++i) handles.push_back(pc::dos_open("f", "r"));
        // Numbers 0 to 2 belong to the standard handles, and dos_write uses 1 for the screen.
        for (int f : handles) EXPECT_GT(f, 2);
        EXPECT_EQ(pc::dos_open("f", "r"), -1);
        // With no handle to give, a writer touches nothing: no file made, none emptied.
        EXPECT_EQ(pc::dos_open("f", "w"), -1);
        EXPECT_EQ(pc::dos_open("new", "w"), -1);
        EXPECT_EQ(pc::dos_create_new("new", false), -1);
        EXPECT_EQ(pc::dos_create_replacing("f", false), -1);
        EXPECT_EQ(pc::dos_create_in_place("f", false), -1);
        pc::dos_close(handles[3]);
        // The handle just closed is the one free place, so its number has to come back.
        EXPECT_EQ(pc::dos_open("f", "r"), handles[3]);
    });
    // A "w" open that emptied the file before looking for a free handle would have lost the x.
    EXPECT_EQ(h.read_file("f"), "x");
    EXPECT_EQ(entries_of(h.dir()), 1);
}

TEST(DosFiles, ReadingAFileOpenedForWritingFails) {
    Headless h;
    h.run([] {
        const int f = pc::dos_open("w.txt", "w");
        EXPECT_EQ(pc::dos_read_byte(f), -1);
        // The same -1 as at the end of a file, but here the handle is marked as failed.
        EXPECT_TRUE(pc::dos_read_failed(f));
        pc::dos_close(f);
    });
}

TEST(DosFiles, ReplacingCreateCommitsAtClose) {
    Headless h;
    h.write_file("zn.map", "old\r\n");
    // Set explicitly so that the check at the end compares with a mode the test chose, whatever
    // the umask is.
    chmod((h.dir() + "/zn.map").c_str(), 0640);
    h.run([&] {
        // The name in capitals must find zn.map. A second file called ZN.MAP would show in the
        // count of entries below.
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
        // With something inside, the folder's survival can be checked by reading the file back.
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
        // Works on a DosFiles object directly, because its destructor at the end of this block is
        // what the test is about: it must drop the unfinished replacement and leave both the old
        // contents and a clean folder.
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
    // The link's target is relative, so it is resolved from the folder the link lies in.
    ASSERT_EQ(symlink("maps/real.map", (h.dir() + "/zn.map").c_str()), 0);
    h.run([] {
        const int f = pc::dos_create_replacing("zn.map", false);
        write_all(f, "new");
        EXPECT_TRUE(pc::dos_close(f));
    });
    // The rename has to happen at the link's target. Renaming over zn.map itself would turn the
    // link into a plain file and leave maps/real.map old.
    EXPECT_EQ(h.read_file("maps/real.map"), "new");
    struct stat st {};
    // lstat looks at the link itself, where stat would follow it to the map.
    ASSERT_EQ(lstat((h.dir() + "/zn.map").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
}

// The superuser's access rights pass over a mode of 444; the permission bits decide.
TEST(DosFiles, ReadOnlyFilesAreNeverWrittenEmptiedOrReplaced) {
    Headless h;
    h.write_file("ro.map", "kept\r\n");
    h.write_file("rw.map", "free\r\n");
    chmod((h.dir() + "/ro.map").c_str(), 0444);
    h.run([] {
        // Appending is refused like emptying, in text and in binary mode.
        for (const char* mode : {"w", "a", "wb", "ab"}) {
            EXPECT_EQ(pc::dos_open("ro.map", mode), -1) << mode;
        }
        EXPECT_EQ(pc::dos_create_replacing("ro.map", true), -1);
        EXPECT_EQ(pc::dos_create_in_place("ro.map", true), -1);
        const int reader = pc::dos_open("ro.map", "r");
        EXPECT_GE(reader, 0) << "reading it is fine";
        pc::dos_close(reader);
        // Starts with all bits set, so the exact comparisons below also show that the call stored
        // a value.
        uint8_t attributes = 0xFF;
        EXPECT_TRUE(pc::dos_get_attributes("RO.MAP", attributes));
        EXPECT_EQ(attributes, pc::dos_attr_read_only);
        EXPECT_TRUE(pc::dos_get_attributes("rw.map", attributes));
        EXPECT_EQ(attributes, 0);
        EXPECT_TRUE(pc::dos_get_attributes(".", attributes));
        // Only the directory bit is checked, as other bits may be set for a folder.
        EXPECT_EQ(attributes & pc::dos_attr_directory, pc::dos_attr_directory);
        EXPECT_FALSE(pc::dos_get_attributes("missing.map", attributes));
    });
    EXPECT_EQ(h.read_file("ro.map"), "kept\r\n");
    // The two maps and nothing else: the refused replacement left no temporary file.
    EXPECT_EQ(entries_of(h.dir()), 2);
}

// A named pipe without a writer would hang a blocking open for read for good, and one without a
// reader refuses a non-blocking open for write. The alarm ends the test if an open waits.
TEST(DosFiles, NothingWaitsInAnOpen) {
    Headless h;
    ASSERT_EQ(mkfifo((h.dir() + "/pipe").c_str(), 0644), 0);
    h.write_file("plain", "x");
    // Unhandled, the alarm signal kills the process after 10 seconds, so a waiting open ends the
    // run instead of hanging it.
    alarm(10);
    h.run([] {
        const int pipe = pc::dos_open("pipe", "r");
        ASSERT_GE(pipe, 0);
        EXPECT_FALSE(pc::dos_handle_is_file(pipe));
        EXPECT_EQ(pc::dos_read_byte(pipe), -1) << "no writer: the end at once";
        // The reader has to be closed before the next line, or the open for writing would find it
        // at the other end and succeed.
        pc::dos_close(pipe);
        EXPECT_EQ(pc::dos_open("pipe", "w"), -1) << "no reader";

        // A device can be written and closed like a file, but dos_handle_is_file tells it apart.
        const int null = pc::dos_open("/dev/null", "wb");
        ASSERT_GE(null, 0);
        EXPECT_FALSE(pc::dos_handle_is_file(null));
        EXPECT_TRUE(pc::dos_write_byte(null, 'a'));
        EXPECT_TRUE(pc::dos_close(null));

        const int plain = pc::dos_open("plain", "r");
        EXPECT_TRUE(pc::dos_handle_is_file(plain));
        pc::dos_close(plain);
    });
    // Cancels the alarm, which would otherwise strike during a later test.
    alarm(0);
}

TEST(DosFiles, AReaderStoppedByACtrlZReadsOnInBinary) {
    Headless h;
    // Split after the \x1a because c is a hex digit.
    h.write_file("notes.map", "ab\r\n\x1a"
                              "cd\r\n\x1a");
    std::string text, rest;
    h.run([&] {
        const int f = pc::dos_open("notes.map", "r");
        while (!pc::dos_at_end(f)) text.push_back(char(pc::dos_read_byte(f)));
        // Changing the mode lifts the end mark: the next byte read is the Ctrl-Z itself, followed
        // by the CR that text mode would have dropped.
        EXPECT_TRUE(pc::dos_set_text_mode(f, false));
        for (int c; (c = pc::dos_read_byte(f)) >= 0;) rest.push_back(char(c));
        pc::dos_close(f);

        const int out = pc::dos_open("out.map", "w");
        write_all(out, "a\n");
        // The change applies to bytes written from here on. The first LF is already translated and
        // stays CR LF, while the second goes out alone.
        pc::dos_set_text_mode(out, false);
        write_all(out, "\x1a\n");
        pc::dos_close(out);
    });
    EXPECT_EQ(text, "ab\n");
    EXPECT_EQ(rest, "\x1a"
                    "cd\r\n\x1a");
    EXPECT_EQ(h.read_file("out.map"), "a\r\n\x1a\n");
}

// The temporary file is named as the program's own and locked from its creation to its rename.
TEST(DosFiles, ReplacingCreateHoldsALockedTemporaryFileOfItsOwn) {
    Headless h;
    h.write_file("zn.map", "old");
    h.run([&] {
        const int f = pc::dos_create_replacing("zn.map", false);
        ASSERT_GE(f, 0);
        write_all(f, "new");
        // Whatever lies beside zn.map while the save is open must be its temporary file.
        std::vector<std::string> temps;
        for (const auto& e : std::filesystem::directory_iterator(h.dir())) {
            const std::string name = e.path().filename().string();
            if (name != "zn.map") temps.push_back(name);
        }
        // Fatal, because temps[0] is used next. Inside the lambda it leaves only the lambda, and
        // the checks after run still take place.
        ASSERT_EQ(temps.size(), 1u);
        EXPECT_EQ(temps[0].rfind(".zn.map.navigor-save-", 0), 0u) << temps[0];
        // An flock belongs to the open file, not to the process, so a second open of the same name
        // conflicts even here. LOCK_NB makes the attempt fail at once instead of waiting.
        const int other = open((h.dir() + "/" + temps[0]).c_str(), O_RDONLY);
        ASSERT_GE(other, 0);
        EXPECT_NE(flock(other, LOCK_EX | LOCK_NB), 0) << "the save holds its lock";
        // Committing must work while somebody else still has the temporary file open.
        EXPECT_TRUE(pc::dos_close(f));
        close(other);
    });
    EXPECT_EQ(h.read_file("zn.map"), "new");
    EXPECT_EQ(entries_of(h.dir()), 1);
}

TEST(DosFiles, InPlaceRewriteKeepsTheFileItselfAndCutsItToTheNewLength) {
    Headless h;
    h.write_file("zn.map", "a much longer old map\r\n");
    chmod((h.dir() + "/zn.map").c_str(), 0640);
    // The inode number is noted first; a file renamed into place would come back with another one.
    struct stat before {};
    ASSERT_EQ(stat((h.dir() + "/zn.map").c_str(), &before), 0);
    h.run([&] {
        const int f = pc::dos_create_in_place("ZN.MAP", true);
        ASSERT_GE(f, 0);
        write_all(f, "new\n");
        EXPECT_EQ(h.read_file("zn.map"), "a much longer old map\r\n") << "nothing before close";
        EXPECT_TRUE(pc::dos_close(f));
        EXPECT_EQ(pc::dos_create_in_place("missing.map", true), -1) << "only an existing file";
    });
    // The old contents had 23 bytes and the new ones have 5. Without the cut at close the end of
    // the old map would follow the new text.
    EXPECT_EQ(h.read_file("zn.map"), "new\r\n");
    struct stat after {};
    ASSERT_EQ(stat((h.dir() + "/zn.map").c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "the same file, not a replacement";
    EXPECT_EQ(after.st_mode & 0777, 0640u);
    EXPECT_EQ(entries_of(h.dir()), 1);
}

// A full disk, as a file size limit: the space is reserved before a byte is overwritten, so the
// refusal leaves the old contents whole.
TEST(DosFiles, InPlaceRewriteOnAFullDiskLeavesTheOldFile) {
    Headless h;
    const std::string old_map = "old map\r\n";
    h.write_file("zn.map", old_map);
    test_support::FileSizeLimit full_disk(4096);
    ASSERT_TRUE(full_disk.in_force());
    // Starts as true so that an early return from the lambda, before close was reached, fails the
    // check below.
    bool closed = true;
    h.run([&] {
        const int f = pc::dos_create_in_place("zn.map", false);
        ASSERT_GE(f, 0);
        // 8000 bytes are well past the limit of 4096, yet write_all expects each to be accepted.
        // The refusal must come from close, before the old contents are touched.
        write_all(f, std::string(8000, 'n'));
        closed = pc::dos_close(f);
    });
    // Lifted before the checks so that they do not run under the limit.
    full_disk.lift();
    EXPECT_FALSE(closed);
    EXPECT_EQ(h.read_file("zn.map"), old_map);
}

TEST(DosFiles, CreateNewRenameAndDelete) {
    Headless h;
    h.write_file("taken", "first");
    h.run([] {
        // The name is taken, so creating fails and the file's contents stay.
        EXPECT_EQ(pc::dos_create_new("taken", false), -1);
        const int f = pc::dos_create_new("fresh", false);
        ASSERT_GE(f, 0);
        write_all(f, "second");
        EXPECT_TRUE(pc::dos_close(f));
        EXPECT_FALSE(pc::dos_rename("fresh", "taken")) << "a rename never replaces";
        // The old name is found whatever its case; the new one is used as given.
        EXPECT_TRUE(pc::dos_rename("FRESH", "moved"));
        EXPECT_TRUE(pc::dos_delete("TAKEN"));
        // The line before already removed this file through its name in capitals, so there is
        // nothing left to delete.
        EXPECT_FALSE(pc::dos_delete("taken"));
    });
    EXPECT_EQ(h.read_file("moved"), "second");
    EXPECT_EQ(entries_of(h.dir()), 1);
}

TEST(DosFiles, FindFilesByTheBeginningOfTheirNames) {
    Headless h;
    mkdir((h.dir() + "/maps").c_str(), 0755);
    // A folder whose name fits must not be reported as a file.
    mkdir((h.dir() + "/maps/zn.map.rescue-folder").c_str(), 0755);
    h.write_file("maps/zn.map.rescue-2", "22");
    h.write_file("maps/ZN.MAP.rescue-1", "1");
    // Has the start of the name but not the whole prefix, so it is not found either.
    h.write_file("maps/zn.map", "map");
    h.write_file("zn.map.rescue-3", "333");
    std::vector<std::string> found;
    std::vector<uint32_t> sizes;
    h.run([&] {
        // The lambda captures nothing so that it can serve as a plain callback; the two lists
        // reach it through the context pointer.
        auto note = [](const pc::DosFound& f, void* context) {
            auto* seen =
                static_cast<std::pair<std::vector<std::string>*, std::vector<uint32_t>*>*>(context);
            seen->first->push_back(f.path);
            seen->second->push_back(f.size);
        };
        std::pair<std::vector<std::string>*, std::vector<uint32_t>*> seen{&found, &sizes};
        // Two files match although the case of folder and names differs. The paths keep the folder
        // as it was asked for, MAPS, and the file names as they stand on disk.
        EXPECT_EQ(pc::dos_find_files("MAPS/ZN.MAP.rescue-", note, &seen), 2);
        EXPECT_EQ(pc::dos_find_files("zn.map.rescue-", note, &seen), 1);
        // A missing folder counts as nothing found, not as an error.
        EXPECT_EQ(pc::dos_find_files("nowhere/zn.map.rescue-", note, &seen), 0);
    });
    // The files were written in another order than they are expected here, with rescue-2 before
    // rescue-1.
    EXPECT_EQ(found, (std::vector<std::string>{"MAPS/ZN.MAP.rescue-1", "MAPS/zn.map.rescue-2",
                                               "zn.map.rescue-3"}));
    EXPECT_EQ(sizes, (std::vector<uint32_t>{1, 2, 3}));
}

// Earlier saves of zn.map cut short: only those nobody holds, older than a minute and not empty
// are given to the program (which may rename them while the lock is held); empty ones go.
TEST(DosFiles, AbandonedSavesAreTheUnlockedOldOnesOfThisMap) {
    Headless h;
    const std::string d = h.dir() + "/";
    // The checks below refer to the rows by index: 0 is to be offered, 1 gets locked, 3 is to be
    // deleted, and 1, 2, 4 and 5 must survive.
    struct Temp {
        const char* name;
        const char* bytes;
        bool old;
    } temps[] = {
        {".zn.map.navigor-save-aaaaaa", "newest map", true},
        {".zn.map.navigor-save-bbbbbb", "held by a save under way", true},
        {".zn.map.navigor-save-cccccc", "too young", false},
        {".zn.map.navigor-save-dddddd", "", true},
        {".other.map.navigor-save-eeeeee", "another map's", true},
        {".zn.map.ffffff", "the player's own file", true},
    };
    h.write_file("zn.map", "the map"); // ZN.MAP finds it, and its temporary files by its own name
    // 120 seconds is clearly more than the minute a save must have been left alone.
    const std::time_t two_minutes_ago = std::time(nullptr) - 120;
    for (const Temp& t : temps) {
        h.write_file(t.name, t.bytes);
        if (t.old) {
            // Sets both the access and the modification time. It has to follow write_file, which
            // makes the file new again.
            const timespec times[2] = {{two_minutes_ago, 0}, {two_minutes_ago, 0}};
            utimensat(AT_FDCWD, (d + t.name).c_str(), times, 0);
        }
    }
    // This lock plays the part of a save under way in another program, so the file stays open
    // until the recovery has run.
    const int holder = open((d + temps[1].name).c_str(), O_RDONLY);
    ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);
    std::vector<std::string> kept;
    int count = -1;
    h.run([&] {
        count = pc::dos_recover_abandoned_saves(
            "ZN.MAP",
            [](const pc::DosFound& f, void* context) {
                static_cast<std::vector<std::string>*>(context)->push_back(f.path);
                // The callback may move the file away while the recovery still holds it, and what
                // was renamed must not be removed afterwards.
                EXPECT_TRUE(pc::dos_rename(f.path, "kept.map"));
            },
            &kept);
    });
    close(holder);
    // Only the file handed to the callback counts, not the empty one that was deleted.
    EXPECT_EQ(count, 1);
    EXPECT_EQ(kept, std::vector<std::string>{".zn.map.navigor-save-aaaaaa"});
    EXPECT_EQ(h.read_file("kept.map"), "newest map");
    EXPECT_FALSE(std::filesystem::exists(d + temps[3].name)) << "the empty one is gone";
    for (int i : {1, 2, 4, 5}) EXPECT_TRUE(std::filesystem::exists(d + temps[i].name)) << i;
}

TEST(DosFiles, DateTimeAndHomeFolderComeFromTheFrontEnd) {
    Headless h;
    std::tm local{};
    // A std::tm counts years from 1900 and months from 0, so 124 and 4 mean May 2024. With
    // tm_isdst at -1, mktime works out daylight saving itself, which keeps the test independent of
    // the time zone.
    local.tm_year = 2024 - 1900;
    local.tm_mon = 4;
    local.tm_mday = 10;
    local.tm_hour = 14;
    local.tm_min = 22;
    local.tm_sec = 33;
    local.tm_isdst = -1;
    h.wall_clock(int64_t(mktime(&local)));
    h.wait_ms(2000);
    pc::DosDateTime start, later;
    char home[512] = {};
    h.run([&] {
        start = pc::dos_get_date_time();
        pc::release_time_slice();
        while (pc::dos_get_date_time().second == start.second) pc::release_time_slice();
        later = pc::dos_get_date_time();
        EXPECT_TRUE(pc::dos_home_folder(home, sizeof home));
        // Two bytes cannot hold the path, and the call must say so rather than hand back a
        // shortened one.
        char tiny[2];
        EXPECT_FALSE(pc::dos_home_folder(tiny, sizeof tiny));
    });
    EXPECT_EQ(start.year, 2024);
    EXPECT_EQ(start.month, 5);
    EXPECT_EQ(start.day, 10);
    EXPECT_EQ(start.hour, 14);
    EXPECT_EQ(start.minute, 22);
    EXPECT_EQ(start.second, 33);
    EXPECT_EQ(later.second, 34) << "the calendar runs with the virtual clock";
    EXPECT_EQ(std::string(home), h.home_dir());
}

TEST(DosFiles, AtEndLooksAhead) {
    Headless h;
    h.write_file("three.txt", "a\r\nb\r\nc\r\n\x1a");
    int passes = 0;
    // Translated, the file is a, LF, b, LF, c, LF: six bytes. An end test that noticed the Ctrl-Z
    // only after a failed read would let the loop in read_all start a seventh pass.
    h.run([&] { read_all("three.txt", "r", &passes); });
    EXPECT_EQ(passes, 6) << "one pass per byte, none after the last";
}

} // namespace
