// The map file's safety: a read-only map is never replaced, a folder that takes no new file gets
// the map rewritten in place, a failed save leaves the session's map in a rescue file, start-up
// names what earlier runs left, files that are not maps are asked about again, and names with
// control characters reach the terminal escaped.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <fcntl.h>
#include <grp.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>

#include "common/settings.h"
#include "map/map_rescue.h"
#include "map/map_store.h"
#include "map_fixture.h"
#include "platform/headless/headless.h"
#include "tests/support/child_wait.h"
#include "tests/support/program_at_start.h"

using map_test::Rows;

namespace {

constexpr uid_t nobody = 65534;

std::string abort_text(const std::string& message) {
    return "\nABORT:- " + message + "\n";
}

int entries_of(const std::string& dir) {
    int entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir)) ++entries;
    return entries;
}

// The superuser may write into any folder whatever its permissions say, so a folder that takes no
// new file is tried as an ordinary user: in a child process that has become nobody. The child's
// failures are printed there; its status tells the parent.
void as_ordinary_user(const std::function<void()>& body) {
    if (geteuid() != 0) {
        body();
        return;
    }
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (setgroups(0, nullptr) != 0 || setgid(nobody) != 0 || setuid(nobody) != 0) _exit(3);
        body();
        _exit(testing::Test::HasFailure() ? 1 : 0);
    }
    bool timed_out = false;
    const int status = test_support::reap_within(pid, 30000, &timed_out);
    EXPECT_FALSE(timed_out);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child's checks failed";
}

void load_then_change(pc::Headless& h, bool change) {
    h.run([change] {
        load_map();
        if (change) map_lines[0][0] = 'N';
    });
}

using MapSafety = test_support::ProgramAtStart;

// The superuser's access check says yes to a mode of 444; the bits say no, and the map is never
// replaced: the save fails as any failed write, and the session's map goes to a rescue file only
// when the session changed it.
TEST_F(MapSafety, AReadOnlyMapIsNeverReplaced) {
    struct Case {
        const char* what;
        bool change;
        std::string note;
    } cases[] = {
        {"unchanged", false, "No rescue file was needed: this run did not change the map"},
        {"changed", true, "The map of this run is in zn.map.rescue-" + map_test::rescue_stamp},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reset_program_state();
        pc::Headless h;
        h.wall_clock(map_test::rescue_clock());
        h.write_file("zn.map", "old\r\n");
        chmod((h.dir() + "/zn.map").c_str(), 0444);
        load_then_change(h, c.change);
        h.run([] { check_map_file(); });
        const std::string warning =
            "Warning: zn.map cannot be written back; changes will go to a rescue file\n";
        EXPECT_EQ(h.out(), warning) << "said at start-up";
        pc::RunResult result = h.run([] { save_map(); });
        EXPECT_TRUE(result.exited);
        EXPECT_EQ(result.status, 255);
        EXPECT_EQ(h.err(), warning + abort_text("Could not write zn.map") + c.note + "\n");
        EXPECT_EQ(h.read_file("zn.map"), "old\r\n");
        struct stat st {};
        stat((h.dir() + "/zn.map").c_str(), &st);
        EXPECT_EQ(st.st_mode & 0777, 0444u);
        EXPECT_EQ(entries_of(h.dir()), c.change ? 2 : 1);
        if (c.change) {
            EXPECT_EQ(h.read_file("zn.map.rescue-" + map_test::rescue_stamp), "Nld\r\n");
        }
    }
}

// The folder takes no new file but the file may be written: it is rewritten in place (the same
// file), and the copy made in the home folder first is gone once the rewrite is on disk. With
// the file read-only too, the map can only go to the home folder.
TEST_F(MapSafety, AFolderThatTakesNoNewFileGetsTheMapRewrittenInPlace) {
    as_ordinary_user([] {
        reset_program_state();
        pc::Headless h;
        h.wall_clock(map_test::rescue_clock());
        h.write_file("zn.map", "old\r\nmap and more\r\n");
        struct stat before {};
        ASSERT_EQ(stat((h.dir() + "/zn.map").c_str(), &before), 0);
        load_then_change(h, true);
        chmod(h.dir().c_str(), 0555);
        pc::RunResult result = h.run([] { save_map(); });
        chmod(h.dir().c_str(), 0755);
        EXPECT_FALSE(result.exited) << h.err();
        EXPECT_EQ(h.read_file("zn.map"), "Nld\r\nmap and more\r\n");
        struct stat after {};
        ASSERT_EQ(stat((h.dir() + "/zn.map").c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(entries_of(h.dir()), 1);
        EXPECT_TRUE(std::filesystem::is_empty(h.home_dir())) << "the safety copy is gone";

        chmod((h.dir() + "/zn.map").c_str(), 0444);
        chmod(h.dir().c_str(), 0555);
        map_lines[0][1] = 'X';
        result = h.run([] { save_map(); });
        chmod(h.dir().c_str(), 0755);
        EXPECT_TRUE(result.exited);
        const std::string rescue = h.home_dir() + "/zn.map.rescue-" + map_test::rescue_stamp;
        EXPECT_EQ(h.err(), abort_text("Could not write zn.map") + "The map of this run is in " +
                               rescue + "\n");
        EXPECT_EQ(map_test::file_text(rescue), "NXd\r\nmap and more\r\n");
        EXPECT_EQ(h.read_file("zn.map"), "Nld\r\nmap and more\r\n");
    });
}

TEST_F(MapSafety, ARescueNameThatIsTakenGetsANumber) {
    map_test::set_map({"new\n"});
    pc::Headless h;
    h.wall_clock(map_test::rescue_clock());
    std::filesystem::create_directory(h.dir() + "/zn.map"); // nothing can replace a directory
    const std::string taken = "zn.map.rescue-" + map_test::rescue_stamp;
    h.write_file(taken, "an earlier rescue");
    h.write_file(taken + "-2", "another");
    pc::RunResult result = h.run([] { save_map(); });
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(h.err(),
              abort_text("Could not write zn.map") + "The map of this run is in " + taken + "-3\n");
    EXPECT_EQ(h.read_file(taken), "an earlier rescue");
    EXPECT_EQ(h.read_file(taken + "-3"), "new\r\n");
}

// What earlier runs left: their rescue files are named, and a save of theirs cut short (its lock
// free, older than a minute, not empty) is kept as a rescue file under the time it was written.
TEST_F(MapSafety, StartUpNamesWhatEarlierRunsLeft) {
    pc::Headless h;
    h.write_file("zn.map", "map\r\n");
    h.write_file("ZN.MAP.rescue-20240101-000000", "older map");
    const std::string temp = ".zn.map.navigor-save-Qx7Rt2";
    h.write_file(temp, "newest map\r\n");
    std::tm written{};
    written.tm_year = 2024 - 1900;
    written.tm_mon = 2;
    written.tm_mday = 3;
    written.tm_hour = 4;
    written.tm_min = 5;
    written.tm_sec = 6;
    written.tm_isdst = -1;
    const timespec times[2] = {{std::mktime(&written), 0}, {std::mktime(&written), 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, (h.dir() + "/" + temp).c_str(), times, 0), 0);
    h.run([] {
        load_map();
        check_map_file();
        say_map_warnings(2);
    });
    const std::string warnings =
        "Warning: an earlier run left a rescue file: ZN.MAP.rescue-20240101-000000\n"
        "Warning: a save cut short in an earlier run was kept as zn.map.rescue-20240303-040506\n";
    EXPECT_EQ(h.out(), warnings);
    EXPECT_EQ(h.err(), warnings) << "and can be said again";
    EXPECT_EQ(h.read_file("zn.map.rescue-20240303-040506"), "newest map\r\n");
    EXPECT_FALSE(std::filesystem::exists(h.dir() + "/" + temp));
}

// A named pipe would hang the open for good, and neither it nor a device is a map: each is a
// file that cannot be opened, and the player is asked for another name.
TEST_F(MapSafety, FilesThatAreNotMapsAreAskedAboutAgain) {
    for (const char* name : {"pipe.map", "/dev/null", "folder.map"}) {
        SCOPED_TRACE(name);
        reset_program_state();
        pc::Headless h;
        mkfifo((h.dir() + "/pipe.map").c_str(), 0644);
        std::filesystem::create_directory(h.dir() + "/folder.map");
        h.write_file("other.map", "  7\r\n");
        h.stdin_text("other.map\n");
        strcpy(settings.map_file_name, name);
        alarm(10);
        pc::RunResult result = h.run([] { load_map(); });
        alarm(0);
        ASSERT_FALSE(result.exited) << h.err();
        EXPECT_EQ(h.out(), "Could not find " + std::string(name) + "\nEnter map file name: ");
        EXPECT_EQ(map_test::stored_rows(), Rows{"  7\n"});
    }
}

// map: $'\e]0;owned\a' would retitle the user's terminal through the "Could not find" line. The
// name is shown escaped; the file itself is opened under its real name.
TEST_F(MapSafety, ControlCharactersInANameAreShownEscaped) {
    const std::string name = "\x1b]0;owned\a.map";
    reset_program_state();
    pc::Headless h;
    strcpy(settings.map_file_name, name.c_str());
    pc::RunResult result = h.run([] { load_map(); });
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(h.out(), "Could not find ^[]0;owned^G.map\nEnter map file name: ");
    EXPECT_EQ(h.err(), abort_text("Could not find ^[]0;owned^G.map and no other name was given"));

    reset_program_state();
    pc::Headless real;
    real.write_file(name, "  9\r\n");
    strcpy(settings.map_file_name, name.c_str());
    result = real.run([] { load_map(); });
    EXPECT_FALSE(result.exited) << real.err();
    EXPECT_EQ(map_test::stored_rows(), Rows{"  9\n"});
    EXPECT_EQ(real.out(), "");
}

} // namespace
