// Resident memory over a long session: Navigor dials the stand-in BBS (zentarium-sim) through the
// built-in modem inside an 80 x 25 tmux pane, enters the game with auto-mapping and the haggling
// assistant on, and plays until the time is up: a sector display, a move to one of the warps it
// lists, a look at the ship, and now and then the full map and back, over and over. Every minute
// it prints the program's resident memory and its peak so far; at the end it leaves the game, logs
// off and prints how far the memory moved after the first minute.
//
// Usage: bench_soak [minutes]   (default 10)
// Needs tmux; says so and does nothing when it is missing.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/child_process.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The longest a single wait for the screen, or for the program's end in leave, may last; it starts
// anew with each wait, so a whole round can take several times as long.
constexpr auto reply_timeout = std::chrono::seconds(20);

// A short command (tmux's), its standard error discarded; its status and standard output.
test_support::CommandResult quiet(const std::vector<std::string>& argv) {
    return test_support::run_command(argv, 10000,
                                     {.working_dir = {},
                                      .out = test_support::Output::capture,
                                      .err = test_support::Output::discard});
}

// A field of /proc/PID/status in KiB (VmRSS, VmHWM); -1 when the process is gone.
long status_kib(pid_t pid, const std::string& field) {
    // The file is opened afresh for each call, so each reading is current.
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(field + ":", 0) == 0) return std::atol(line.c_str() + field.size() + 1);
    }
    // A process that has ended but is not yet reaped still has a status file, without the Vm
    // lines, and so ends up here too. leave relies on this to see the program's end.
    return -1;
}

// The stand-in BBS on a free loopback port.
class Sim {
  public:
    Sim() {
        const std::string first = sim_.read_line(10000);
        const size_t colon = first.rfind(':');
        if (first.rfind("listening on ", 0) == 0 && colon != std::string::npos)
            port_ = std::atoi(first.c_str() + colon + 1);
    }
    Sim(const Sim&) = delete;
    Sim& operator=(const Sim&) = delete;
    int port() const { return port_; }

  private:
    // Ended and reaped with the Sim.
    test_support::ChildProcess sim_{{ZENTARIUM_SIM_PATH, "--port", "0", "--seed", "1"},
                                    {.working_dir = {},
                                     .out = test_support::Output::capture,
                                     .err = test_support::Output::discard}};
    int port_ = 0;
};

// A private tmux server with one 80 x 25 pane.
class Pane {
  public:
    // One tmux call carries all the commands, separated by ";". The options come before
    // new-session so that the session starts with them: a status line would take one of the 25
    // rows, and the row numbers used below would no longer fit. The command goes last, as a single
    // argument, which tmux hands to a shell.
    Pane(const std::string& socket, const std::string& command) : socket_(socket) {
        std::vector<std::string> start = tmux();
        for (const char* a : {"start-server", ";", "set", "-g", "status", "off", ";", "set", "-g",
                              "default-terminal", "tmux-256color", ";", "new-session", "-d", "-x",
                              "80", "-y", "25"})
            start.push_back(a);
        start.push_back(command);
        started_ = quiet(start).status == 0;
    }
    // Ending the server also ends whatever still runs in the pane, so this cleans up after a
    // failed session too. The socket file is removed afterwards; the error code keeps a file that
    // is already gone from throwing out of the destructor.
    ~Pane() {
        std::vector<std::string> kill = tmux();
        kill.push_back("kill-server");
        quiet(kill);
        std::error_code ignored;
        fs::remove(fs::path("/tmp") / ("tmux-" + std::to_string(getuid())) / socket_, ignored);
    }
    Pane(const Pane&) = delete;
    Pane& operator=(const Pane&) = delete;

    bool started() const { return started_; }
    // The visible screen as UTF-8 text, top row first. tmux leaves out the blanks at the end of a
    // row, so rows differ in length and window_row has to pad them.
    std::vector<std::string> rows() const {
        std::vector<std::string> capture = tmux();
        for (const char* a : {"capture-pane", "-p"}) capture.push_back(a);
        std::vector<std::string> rows;
        std::stringstream text(quiet(capture).out);
        for (std::string row; std::getline(text, row);) rows.push_back(row);
        return rows;
    }
    // The process tmux started in the pane. It is Navigor itself only because the command replaces
    // its shell with exec. Output without a number gives 0, which main rejects.
    pid_t process() const {
        std::vector<std::string> display = tmux();
        for (const char* a : {"display-message", "-p", "#{pane_pid}"}) display.push_back(a);
        return pid_t(std::atol(quiet(display).out.c_str()));
    }
    void keys(const std::vector<std::string>& keys) const {
        std::vector<std::string> send = tmux();
        send.push_back("send-keys");
        for (const std::string& k : keys) send.push_back(k);
        quiet(send);
    }
    // With -l the text is typed letter by letter; without it a word such as Enter or F3 would be
    // taken as the name of a key.
    void text(const std::string& text) const { keys({"-l", text}); }

  private:
    // The start of each tmux call: a socket of its own keeps the user's tmux server out of it, and
    // /dev/null as configuration keeps the user's settings from changing size or keys.
    std::vector<std::string> tmux() const { return {"tmux", "-L", socket_, "-f", "/dev/null"}; }

    std::string socket_;
    bool started_ = false;
};

// The terminal window's rows (1 to 22), the frame and the map window's columns cut off.
std::string window_row(const std::string& row, size_t index) {
    std::u32string cells;
    for (size_t i = 0; i < row.size();) {
        const unsigned char c = static_cast<unsigned char>(row[i]);
        const int length = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        // The mask keeps the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for 2, 3 or 4
        // bytes. E2 94 82 gives 2, then 0x94, then 0x2502, a vertical frame line.
        char32_t code = length == 1 ? c : c & (0x7F >> length);
        for (int k = 1; k < length && i + k < row.size(); ++k)
            code = (code << 6) | (static_cast<unsigned char>(row[i + k]) & 0x3F);
        cells.push_back(code);
        i += size_t(length);
    }
    // Rows 1 to 10 share the screen with the map window and end after column 56; the rows below
    // run to column 77. Columns count from 0, and the first two are dropped in both cases.
    const size_t end = index <= 10 ? 57 : 78;
    // Padding to end keeps the loop below inside the string when the row is short.
    cells.resize(std::max(cells.size(), end), U' ');
    std::string text;
    // Anything outside ASCII becomes one '?', so each cell still gives one character.
    for (size_t i = 2; i < end; ++i) text.push_back(cells[i] < 0x80 ? char(cells[i]) : '?');
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

// The lowest row with text, which is where a prompt waits for its answer. Row 0 is left out, and
// the unsigned counter stops at 1 and cannot wrap; with no rows at all the result is empty.
std::string last_window_line(const std::vector<std::string>& rows) {
    for (size_t r = std::min<size_t>(22, rows.empty() ? 0 : rows.size() - 1); r >= 1; --r) {
        const std::string text = window_row(rows[r], r);
        if (!text.empty()) return text;
    }
    return "";
}

// Searches the whole pane, frame and map window included, unlike last_window_line. Text broken
// over two rows is not found, and text left from earlier still counts.
bool screen_has(const Pane& pane, const std::string& text) {
    for (const std::string& row : pane.rows()) {
        if (row.find(text) != std::string::npos) return true;
    }
    return false;
}

bool wait_for_screen(const Pane& pane, const std::string& text) {
    for (const auto give_up = Clock::now() + reply_timeout; Clock::now() < give_up;) {
        if (screen_has(pane, text)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// Only the start has to match, so an answer or a default after the prompt does no harm. The line
// has lost its trailing blanks, so a prefix must not end in one.
bool wait_for_last_line(const Pane& pane, const std::string& prefix) {
    for (const auto give_up = Clock::now() + reply_timeout; Clock::now() < give_up;) {
        if (last_window_line(pane.rows()).rfind(prefix, 0) == 0) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// The sector numbers of the last "Warps lead to" line on the screen.
std::vector<int> last_warps(const Pane& pane) {
    const std::vector<std::string> rows = pane.rows();
    // From the bottom up, so that the newest of several displays still on the screen is the one
    // used.
    for (size_t r = std::min<size_t>(22, rows.size() - 1); r >= 1; --r) {
        const std::string text = window_row(rows[r], r);
        const size_t at = text.find("Warps lead to ");
        if (at == std::string::npos) continue;
        std::vector<int> warps;
        // 14 is the length of the searched text. From "2, 7, 15" the pieces are "2", " 7" and "
        // 15"; atoi skips the blank, and a piece without a number gives 0 and is dropped.
        std::stringstream list(text.substr(at + 14));
        for (std::string n; std::getline(list, n, ',');) {
            if (const int sector = std::atoi(n.c_str()); sector > 0) warps.push_back(sector);
        }
        return warps;
    }
    return {};
}

// Takes a fresh look at the pane for the report, and returns false so that a caller can report and
// give up in one statement.
bool fail(const Pane& pane, const char* what) {
    std::fprintf(stderr, "bench_soak: %s; the screen:\n", what);
    for (const std::string& row : pane.rows()) std::fprintf(stderr, "  %s\n", row.c_str());
    return false;
}

// Each key is sent only after the text that asks for it has appeared. On success the game stands
// at its command prompt, which is where play_round starts and ends.
bool enter_game(const Pane& pane) {
    if (!wait_for_screen(pane, "Your choice?")) return fail(pane, "no board menu");
    pane.keys({"Space"}); // stops the alarm
    pane.text("Z");
    if (!wait_for_screen(pane, "(F2: Edit)")) return fail(pane, "no game mode");
    if (!wait_for_last_line(pane, "[Press any key]")) return fail(pane, "no first pause");
    pane.keys({"Space"});
    if (!wait_for_last_line(pane, "[ENTER] to continue")) return fail(pane, "no second pause");
    pane.keys({"Enter"});
    if (!wait_for_screen(pane, "<Computer deactivated>")) return fail(pane, "no port report");
    if (!wait_for_last_line(pane, "ZN2 Command?")) return fail(pane, "no command prompt");
    return true;
}

// One round of play: display, move to a warp, the ship's figures, every tenth round the full map.
bool play_round(const Pane& pane, int round) {
    pane.text("D");
    if (!wait_for_last_line(pane, "ZN2 Command?")) return fail(pane, "no prompt after D");
    const std::vector<int> warps = last_warps(pane);
    if (warps.empty()) return fail(pane, "no warps listed");
    pane.text("M");
    if (!wait_for_last_line(pane, "To which sector?")) return fail(pane, "no move question");
    // The choice rotates with the round number, so the ship does not keep taking the first warp:
    // round 7 with 3 warps takes index 1, the second.
    pane.text(std::to_string(warps[size_t(round) % warps.size()]));
    pane.keys({"Enter"});
    if (!wait_for_last_line(pane, "ZN2 Command?")) return fail(pane, "no prompt after M");
    pane.text("I");
    if (!wait_for_last_line(pane, "ZN2 Command?")) return fail(pane, "no prompt after I");
    // Rounds count from 0, so this is round 9, 19 and so on. No prompt marks the switch of views,
    // hence the fixed pauses.
    if (round % 10 == 9) {
        pane.keys({"F3"}); // the full map, and back
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        pane.keys({"F3"});
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    return true;
}

// Leaves by way of the game and the board, then waits for the process to disappear. A missing
// prompt or a timeout is not reported; the Pane's destructor ends what is left.
void leave(const Pane& pane, pid_t pid) {
    pane.text("Q");
    if (wait_for_last_line(pane, "Leave Zentarium for now?")) {
        pane.text("Y");
        if (wait_for_screen(pane, "Your choice?")) pane.text("G");
    }
    for (const auto give_up = Clock::now() + reply_timeout;
         Clock::now() < give_up && status_kib(pid, "VmRSS") >= 0;)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

} // namespace

int main(int argc, char** argv) {
    const double minutes = argc > 1 ? std::atof(argv[1]) : 10;
    if (!test_support::program_in_path("tmux")) {
        std::printf("bench_soak: skipped, tmux is not installed (scripts/install-deps installs "
                    "it)\n");
        return 0;
    }
    // Set before tmux starts: window_row needs UTF-8 rows, and an inherited TMUX would mark this
    // as a session inside another.
    setenv("LC_ALL", "C.UTF-8", 1);
    unsetenv("TMUX");
    std::string dir_pattern = (fs::temp_directory_path() / "navigor-soak-XXXXXX").string();
    // mkdtemp writes the final name over the X's in place, so it needs the string's own buffer.
    if (!mkdtemp(dir_pattern.data())) return 1;
    const fs::path dir = dir_pattern;

    int status = 1;
    {
        // The block ends the pane first, then the simulator, and both before the directory they
        // were used with is removed.
        Sim sim;
        if (sim.port() == 0) {
            std::fprintf(stderr, "bench_soak: zentarium-sim did not start\n");
        } else {
            // Started in the scratch directory, so that the relative name zen.map stays out of the
            // user's files.
            const std::string command = "cd " + dir.string() + " && exec " + NAVIGOR_PATH +
                                        " com1 38400 automap bargain map: zen.map initmap bbs: "
                                        "127.0.0.1:" +
                                        std::to_string(sim.port());
            Pane pane("navigor-soak-" + std::to_string(getpid()), command);
            const pid_t pid = pane.started() ? pane.process() : -1;
            if (pid > 0 && enter_game(pane)) {
                std::printf("a scripted session against zentarium-sim for %.0f minutes "
                            "(build type %s)\n",
                            minutes, NAVIGOR_BUILD_TYPE);
                const auto start = Clock::now();
                // Minutes may be fractional: 0.5 ends the session after 30 seconds.
                const auto end = start + std::chrono::duration<double, std::ratio<60>>(minutes);
                auto next_report = start + std::chrono::minutes(1);
                long first_minute_kib = -1, last_kib = -1;
                int rounds = 0, minute = 0;
                bool playing = true;
                while (playing && Clock::now() < end) {
                    playing = play_round(pane, rounds);
                    if (playing) ++rounds;
                    // Checked between rounds, so a report comes up to one round late. The next
                    // mark is counted from the last mark, not from now, so the delays do not add
                    // up.
                    if (Clock::now() >= next_report) {
                        ++minute;
                        next_report += std::chrono::minutes(1);
                        last_kib = status_kib(pid, "VmRSS");
                        if (minute == 1) first_minute_kib = last_kib;
                        std::printf("minute %3d: resident %6ld KiB, peak %6ld KiB, %d rounds\n",
                                    minute, last_kib, status_kib(pid, "VmHWM"), rounds);
                        std::fflush(stdout);
                    }
                }
                // Read before leave, since the figure is gone once the process has ended.
                const long peak_kib = status_kib(pid, "VmHWM");
                leave(pane, pid);
                // The summary, and with it exit status 0, needs a session without a failed round
                // and a reading at minute 1.
                if (playing && first_minute_kib > 0) {
                    std::printf("after minute 1: %ld KiB; after minute %d: %ld KiB (%+ld KiB); "
                                "session peak %.2f MiB; %d rounds\n",
                                first_minute_kib, minute, last_kib, last_kib - first_minute_kib,
                                double(peak_kib) / 1024.0, rounds);
                    // The goal is printed for the reader to compare; the exit status does not
                    // depend on it.
                    std::printf("goal: within 256 KiB of minute 1 after an hour, peak under "
                                "5 MiB\n");
                    status = 0;
                }
            }
        }
    }
    std::error_code ignored;
    fs::remove_all(dir, ignored);
    return status;
}
