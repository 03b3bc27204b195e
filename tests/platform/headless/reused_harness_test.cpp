// A harness reused through reset() and reset_program_state(), as the fuzz harnesses on the
// headless PC reuse theirs, gives every session the very result a fresh harness gives it, however
// much the sessions before it left behind: files in the working and the home folder, settings, a
// map, the game's state, the screen (also one that nobody reached, which a restart keeps), the
// script and the clock.
#include <gtest/gtest.h>

#include <fcntl.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "common/program.h"
#include "common/program_state.h"
#include "common/settings.h"
#include "console/mouse.h"
#include "control/program.h"
#include "game/game_mode.h"
#include "map/map_store.h"
#include "platform/headless/headless.h"
#include "platform/lines/scripted_line.h"
#include "platform/pc.h"
#include "platform/pc/host_files.h"
#include "platform/pc/machine.h"
#include "platform/pc/text_video.h"
#include "serial/serial_port.h"
#include "serial/ticks.h"

namespace {

using pc::Headless;

constexpr int64_t start_of_the_date_s = 1'700'000'000;

std::string file_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A file's bytes from the store the harness keeps its files in.
std::string stored_text(const std::string& path) {
    pc::HostFiles& store = pc::host_files();
    const int fd = store.open(path, O_RDONLY, 0);
    std::string bytes;
    char chunk[4096];
    for (ssize_t n; fd >= 0 && (n = store.read(fd, chunk, sizeof chunk)) > 0;)
        bytes.append(chunk, size_t(n));
    if (fd >= 0) store.close(fd);
    return bytes;
}

// Everything a session leaves that a later one could see.
struct Snapshot {
    pc::RunResult result;
    std::string screen, out, err, sent;
    int cursor_row = 0, cursor_col = 0;
    std::string shown_cells; // the screen's characters and colours as a viewer sees them
    double virtual_ms = 0;
    std::map<std::string, std::string> files; // both folders, by name, with their bytes
    std::string settings_text;                // the fields the sessions change
    std::string map_text;
    int16_t mode = 0;
    std::string lines; // what each scripted line holds and how it is set
};

Snapshot snapshot(Headless& h, const pc::RunResult& result) {
    Snapshot s;
    s.result = result;
    s.screen = h.screen_text(0);
    s.out = h.out();
    s.err = h.err();
    s.sent = h.sent();
    s.cursor_row = h.cursor_row(0);
    s.cursor_col = h.cursor_col(0);
    // Read without reaching the screen: a look must not make the next restart build it anew.
    const pc::TextVideo& video = std::as_const(h.machine()).video();
    for (int row = 0; row < 25; ++row) {
        for (int col = 0; col < 80; ++col) {
            const pc::TextVideo::Cell c = video.shown_cell(row, col);
            s.shown_cells += char(c.ch);
            s.shown_cells += char(c.attr);
        }
    }
    s.virtual_ms = h.virtual_ms();
    for (const auto& [tag, folder] :
         {std::pair{"dir/", h.dir()}, std::pair{"home/", h.home_dir()}}) {
        std::vector<std::string> names;
        pc::host_files().list(folder, names);
        for (const std::string& name : names) {
            if (name != "." && name != "..") s.files[tag + name] = stored_text(folder + "/" + name);
        }
    }
    s.settings_text = std::to_string(settings.com_port) + " " + std::to_string(settings.baud) +
                      " " + std::to_string(settings.automap) + " " +
                      std::to_string(settings.bargain) + " " + settings.map_file_name;
    for (int row = 0; row < map_rows; ++row) s.map_text += map_lines[row];
    s.mode = terminal_mode;
    for (int port = 1; port <= 4; ++port) {
        if (pc::ScriptedLine* line = h.line(port)) {
            s.lines += std::to_string(line->waiting()) + " " + std::to_string(line->format().baud) +
                       " " + std::to_string(line->dtr()) + std::to_string(line->rts()) + ";";
        }
    }
    return s;
}

void expect_same(const Snapshot& fresh, const Snapshot& reused, const std::string& name) {
    SCOPED_TRACE(name);
    EXPECT_EQ(reused.result.exited, fresh.result.exited);
    EXPECT_EQ(reused.result.status, fresh.result.status);
    EXPECT_EQ(reused.result.exhausted, fresh.result.exhausted);
    EXPECT_EQ(reused.screen, fresh.screen);
    EXPECT_EQ(reused.out, fresh.out);
    EXPECT_EQ(reused.err, fresh.err);
    EXPECT_EQ(reused.sent, fresh.sent);
    EXPECT_EQ(reused.cursor_row, fresh.cursor_row);
    EXPECT_EQ(reused.cursor_col, fresh.cursor_col);
    EXPECT_EQ(reused.shown_cells, fresh.shown_cells);
    EXPECT_EQ(reused.virtual_ms, fresh.virtual_ms);
    EXPECT_EQ(reused.files, fresh.files);
    EXPECT_EQ(reused.settings_text, fresh.settings_text);
    EXPECT_EQ(reused.map_text, fresh.map_text);
    EXPECT_EQ(reused.mode, fresh.mode);
    EXPECT_EQ(reused.lines, fresh.lines);
}

pc::RunResult parse(Headless& h, std::vector<std::string> args) {
    args.insert(args.begin(), "navigor");
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    return h.run([&] { parse_command_line(int(args.size()), argv.data()); });
}

// The game's side of a call, as the game chain harness drives it.
[[noreturn]] void connected_program() {
    mouse_reset();
    mouse_set_text_cursor();
    hook_break();
    hook_tick();
    pc::wire_com_port(settings.com_port, settings.line);
    serial_open();
    for (;;) {
        if (terminal_mode)
            terminal_mode_loop();
        else
            game_mode_loop();
    }
}

struct Session {
    const char* name;
    std::function<pc::RunResult(Headless&)> run;
};

const std::vector<Session>& sessions() {
    static const std::vector<Session> all = {
        // Writes the map template, moves to COM2 and turns AUTOMAP on.
        {"initmap",
         [](Headless& h) {
             return parse(h, {"INITMAP", "COM2", "AUTOMAP"});
         }},
        // Finds the map only if one is left: refused with its message on a fresh harness.
        {"load",
         [](Headless& h) {
             return h.run([] {
                 load_map();
                 save_map();
             });
         }},
        // The far end's text left on the line unread, a line format and the modem control set:
        // a later session must find its line as a new one.
        {"unread",
         [](Headless& h) {
             h.line(2)->arrive("left on the line\r\n");
             h.line(2)->set_format(pc::LineFormat{.baud = 300});
             h.line(2)->set_modem_control(true, true);
             return h.run([] {});
         }},
        // Files the program makes itself, in both folders, and the screen in use.
        {"files",
         [](Headless& h) {
             return h.run([] {
                 char home[256];
                 pc::dos_home_folder(home, sizeof home);
                 const std::string in_home = std::string(home) + "/NAVIGOR.CFG";
                 for (const char* name : {in_home.c_str(), "LEFT.TXT"}) {
                     const int handle = pc::dos_create_new(name, true);
                     for (const char ch : std::string("left behind\n"))
                         pc::dos_write_byte(handle, uint8_t(ch));
                     pc::dos_close(handle);
                 }
                 pc::bios_set_video_mode(3);
                 pc::dos_write(1, "screen\n", 7);
             });
         }},
        // A game session: the map from its template, a BBS's text into game mode with AUTOMAP
        // and BARGAIN, clicks, and the program's answers.
        {"game",
         [](Headless& h) {
             h.run([] {
                 create_map_template();
                 load_map();
             });
             settings.automap = -1;
             settings.bargain = -1;
             const std::string text = file_text(std::string(NAVIGOR_SOURCE_DIR) +
                                                "/fuzz/corpus/game_chain/seed-sim-session")
                                          .substr(2);
             h.wait_ms(50).receive(text).wait_ms(20).click(5, 10, 1).wait_ms(100);
             h.receive("Command [TL=00:00:00]:[1] (?=Help)? : \r\n");
             return h.run(connected_program);
         }},
        // The screen written straight through the machine while the program never used it: a
        // restart keeps a screen nobody reached, so this one must still be made anew.
        {"reached",
         [](Headless& h) {
             pc::TextVideo& video = h.machine().video();
             video.set_cursor(0, 5, 7);
             video.write_at_cursor(0, 'X', 0x1F, 3);
             return h.run([] {});
         }},
        // The mouse pointer shown by a program that never used the screen otherwise: the mouse
        // driver draws into the screen, so a later session must find neither pointer nor mark.
        {"pointer",
         [](Headless& h) {
             return h.run([] {
                 pc::mouse_driver_reset();
                 pc::mouse_driver_text_cursor(0, 0x77FF, 0x7700);
                 pc::mouse_driver_show();
             });
         }},
    };
    return all;
}

// On the host's files and on the store in memory the PC harnesses keep theirs.
class ReusedHarness : public testing::TestWithParam<bool> {};

TEST_P(ReusedHarness, EverySessionEndsAsOnAFreshHarness) {
    std::vector<Snapshot> fresh;
    for (const Session& s : sessions()) {
        reset_program_state();
        Headless h;
        h.wall_clock(start_of_the_date_s);
        const pc::RunResult r = s.run(h);
        fresh.push_back(snapshot(h, r));
    }
    ASSERT_TRUE(fresh[1].result.exited) << "no map on a fresh harness";
    ASSERT_FALSE(fresh[0].files.empty());
    ASSERT_FALSE(fresh[4].sent.empty()) << "the game answered";

    // Every session after every other, on one harness made fresh between them.
    Headless h;
    if (GetParam()) h.keep_files_in_memory();
    h.wall_clock(start_of_the_date_s); // reset() keeps it
    reset_program_state();
    const size_t n = sessions().size();
    for (size_t round = 0; round < n; ++round) {
        for (size_t k = 0; k < n; ++k) {
            const size_t i = (round + k) % n;
            const pc::RunResult r = sessions()[i].run(h);
            expect_same(fresh[i], snapshot(h, r), sessions()[i].name);
            h.reset();
            reset_program_state();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Files, ReusedHarness, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& param) {
                             return std::string(param.param ? "InMemory" : "OnTheHost");
                         });

} // namespace
