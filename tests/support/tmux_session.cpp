/*
 * Drives a program in a detached tmux pane and reads the screen it draws. Input, captures and
 * queries go through tmux(), which runs one client against a private server named by socket_. The
 * program reacts in its own time, so the wait methods poll the screen or the pane's state until a
 * deadline, and the screen waits leave what they saw in last_screen_ when they fail. The
 * constructor records the identities of the server and the pane's process, which the destructor
 * needs to end them.
 */
#include "tests/support/tmux_session.h"

#include "tests/support/child_process.h"
#include "tests/support/child_wait.h"
#include "tests/support/process_tree.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <thread>
#include <unistd.h>

namespace test_support {

namespace {

constexpr int poll_interval_ms = 20;
constexpr int escape_pause_ms = 200; // well above the program's escape delay
constexpr int click_hold_ms = 300;   // the program polls the button many times meanwhile
// The session's name at the start and the -t target of the later commands; the two must agree.
constexpr const char* target = "pane";

void pause_ms(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// The pid keeps test processes that run side by side apart, and the counter the sessions within
// one: process 812 gets navigor-test-812-1, then navigor-test-812-2.
std::string unique_socket_name() {
    static std::atomic<int> counter{0};
    return "navigor-test-" + std::to_string(::getpid()) + "-" + std::to_string(++counter);
}

// A mouse report in the SGR form: button code, column and row, then M for a press or motion and m
// for a release. Button 0 at column 5, row 3 is ESC [<0;5;3M. Columns and rows count from 1.
std::string sgr_report(int button_code, int column, int row, char final) {
    return "\x1b[<" + std::to_string(button_code) + ";" + std::to_string(column) + ";" +
           std::to_string(row) + final;
}

// Looks for a capital Z in the State line, as in "Z (zombie)". A process already reaped has no
// status file and gives false.
bool process_is_zombie(int pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("State:", 0) == 0) return line.find('Z') != std::string::npos;
    }
    return false;
}

// Blank rows are kept, so an index in the result is a row of the screen. "a\n\nb\n" gives "a", ""
// and "b": the last newline ends a row and starts none.
std::vector<std::string> split_rows(const std::string& out) {
    std::vector<std::string> rows;
    std::size_t start = 0;
    while (start < out.size()) {
        const std::size_t end = out.find('\n', start);
        if (end == std::string::npos) {
            rows.push_back(out.substr(start));
            break;
        }
        rows.push_back(out.substr(start, end - start));
        start = end + 1;
    }
    return rows;
}

} // namespace

bool tmux_available() {
    return program_in_path("tmux") && run_command({"tmux", "-V"}).status == 0;
}

TmuxSession::TmuxSession(const PaneOptions& options) : socket_(unique_socket_name()) {
    // Options first, in the same client invocation, so they hold before the program starts.
    std::vector<std::vector<std::string>> setup{
        {"set-option", "-g", "remain-on-exit", "on"},
        {"set-option", "-g", "default-terminal", "tmux-256color"},
        {"set-option", "-g", "@bells", "0"},
        {"set-hook", "-g", "alert-bell", "set-option -gF @bells '#{e|+:#{@bells},1}'"},
    };
    // The caller's commands follow the built-in ones, so they can set the same options anew.
    setup.insert(setup.end(), options.setup.begin(), options.setup.end());
    std::vector<std::string> args;
    for (const std::vector<std::string>& command : setup) {
        args.insert(args.end(), command.begin(), command.end());
        // tmux takes an argument that is just ";" as the end of a command, which lets the setup
        // and new-session share one call.
        args.push_back(";");
    }
    const std::vector<std::string> session{"new-session", "-d",
                                           "-s",          target,
                                           "-x",          std::to_string(options.columns),
                                           "-y",          std::to_string(options.rows)};
    args.insert(args.end(), session.begin(), session.end());
    if (!options.working_dir.empty()) {
        args.push_back("-c");
        args.push_back(options.working_dir);
    }
    args.push_back("-e");
    args.push_back("TERM=tmux-256color");
    for (const auto& [name, value] : options.env) {
        args.push_back("-e");
        args.push_back(name + "=" + value);
    }
    // Ends tmux's own options, so that a dash in the command is left to the program.
    args.push_back("--");
    args.insert(args.end(), options.command.begin(), options.command.end());
    int status = -1;
    tmux(args, &status);
    started_ = status == 0;
    // After a failed start both identities keep pid 0 and the socket path stays empty; the
    // destructor tests for these.
    if (!started_) return;
    // Asked while the server runs, because the destructor needs the path after the server has
    // gone.
    socket_path_ = format("#{socket_path}");
    identify(std::atoi(format("#{pid}").c_str()), server_);
    identify(pane_pid(), pane_);
}

TmuxSession::~TmuxSession() {
    // The pane's session holds what its program started, even what outlived its parent.
    std::vector<ProcessId> left;
    // The walk down the tree finds descendants that have moved to a session of their own; the
    // session scan below finds those whose parent has gone. A process may be in the list twice,
    // which does no harm, as each entry is checked again before it is signalled.
    if (pane_.pid > 0 && !process_gone(pane_)) left = process_and_descendants(pane_.pid);
    if (pane_.pid > 0) {
        for (const ProcessId& member : session_members(pane_)) left.push_back(member);
    }
    end_processes(left);
    tmux({"kill-server"});
    // Waits for the server to go, and signals it if kill-server has not ended it yet. The socket
    // is removed only after that.
    if (server_.pid > 0) end_processes({server_});
    // The server leaves its socket behind when it is killed.
    if (!socket_path_.empty()) ::unlink(socket_path_.c_str());
}

// -L picks the private server, -f /dev/null keeps the user's own tmux configuration out, and -u
// has the client use UTF-8. status may be null when only the output matters.
std::string TmuxSession::tmux(const std::vector<std::string>& args, int* status) const {
    std::vector<std::string> argv{"tmux", "-u", "-L", socket_, "-f", "/dev/null"};
    argv.insert(argv.end(), args.begin(), args.end());
    CommandResult result = run_command(argv);
    if (status != nullptr) *status = result.status;
    return result.out;
}

// The newline that display-message adds is dropped, so that callers can compare with bare texts
// such as "1".
std::string TmuxSession::format(std::string_view text) const {
    std::string out = tmux({"display-message", "-p", "-t", target, std::string(text)});
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

// key is a tmux key name: "Enter" presses the key here, while send_text types its five letters.
void TmuxSession::send_key(std::string_view key) {
    tmux({"send-keys", "-t", target, std::string(key)});
}

void TmuxSession::send_keys(const std::vector<std::string>& keys) {
    std::vector<std::string> args{"send-keys", "-t", target};
    args.insert(args.end(), keys.begin(), keys.end());
    tmux(args);
}

// -l sends the text as it is, without looking for key names, and "--" lets it begin with a dash.
void TmuxSession::send_text(std::string_view text) {
    tmux({"send-keys", "-t", target, "-l", "--", std::string(text)});
}

void TmuxSession::send_escape() {
    tmux({"send-keys", "-t", target, "Escape"});
    // A key that came right behind the escape byte could be read with it as one Alt or function
    // key sequence.
    pause_ms(escape_pause_ms);
}

// The pauses after press and release make a click last at least 600 ms and keep it apart from the
// next one. column and row count from 1, unlike those of row() and cells(), which count from 0.
void TmuxSession::click(int column, int row, int button) {
    send_text(sgr_report(button, column, row, 'M'));
    pause_ms(click_hold_ms);
    send_text(sgr_report(button, column, row, 'm'));
    pause_ms(click_hold_ms);
}

void TmuxSession::move_mouse(int column, int row) {
    send_text(sgr_report(32 + 3, column, row, 'M')); // motion, no button held
}

void TmuxSession::resize(int columns, int rows) {
    tmux(
        {"resize-window", "-t", target, "-x", std::to_string(columns), "-y", std::to_string(rows)});
}

// With history the capture starts at the oldest line kept, so index 0 is then no longer the top of
// the screen. With colours the rows contain escape sequences between the characters.
std::vector<std::string> TmuxSession::capture(bool colours, bool history) const {
    std::vector<std::string> args{"capture-pane", "-p", "-t", target};
    if (colours) args.push_back("-e");
    if (history) args.insert(args.end(), {"-S", "-"});
    return split_rows(tmux(args));
}

std::string TmuxSession::capture_text(bool colours) const {
    std::string text;
    for (const std::string& row : capture(colours)) text += row + "\n";
    return text;
}

// A row outside the capture gives "", just as a blank row does.
std::string TmuxSession::row(int row) const {
    const std::vector<std::string> rows = capture();
    return row >= 0 && std::size_t(row) < rows.size() ? rows[std::size_t(row)] : "";
}

std::string TmuxSession::cells(int row, int column, int count) const {
    const std::vector<std::string> rows = capture();
    std::u32string line =
        row >= 0 && std::size_t(row) < rows.size() ? utf8_to_u32(rows[std::size_t(row)]) : U"";
    const std::size_t end = std::size_t(column + count);
    // capture-pane leaves off blanks at the end of a row, so they are put back here: with the row
    // "abc", column 2 and count 4 give "c" and three blanks.
    if (line.size() < end) line.resize(end, U' ');
    return u32_to_utf8(line.substr(std::size_t(column), std::size_t(count)));
}

// ready is called before the clock is read, so a timeout of 0 still makes one check.
bool TmuxSession::wait_until(const std::function<bool()>& ready, int timeout_ms) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!ready()) {
        if (Clock::now() >= deadline) return false;
        pause_ms(poll_interval_ms);
    }
    return true;
}

bool TmuxSession::wait_for(std::string_view text, int timeout_ms, bool colours) const {
    return wait_until(
        [&] {
            // Kept at each poll, so after a failure last_screen_ is the very text that was
            // searched last. Rows are joined by newlines, so a text containing one can match
            // across rows.
            last_screen_ = capture_text(colours);
            return last_screen_.find(text) != std::string::npos;
        },
        timeout_ms);
}

// The whole row must equal text, which therefore has no blanks at its end. The screen kept on
// failure is captured after the last check and may be newer than it.
bool TmuxSession::wait_for_row(int row_number, std::string_view text, int timeout_ms) const {
    const bool shown = wait_until([&] { return row(row_number) == text; }, timeout_ms);
    if (!shown) last_screen_ = capture_text();
    return shown;
}

bool TmuxSession::wait_for_cells(int row, int column, std::string_view text, int timeout_ms) const {
    // Counts characters, not bytes: three box-drawing characters take nine bytes but give a count
    // of 3.
    const int count = int(utf8_to_u32(text).size());
    const bool shown = wait_until([&] { return cells(row, column, count) == text; }, timeout_ms);
    if (!shown) last_screen_ = capture_text();
    return shown;
}

// A text not drawn yet counts as absent, so a test that wants to see it vanish must first wait for
// it to appear.
bool TmuxSession::wait_for_absence(std::string_view text, int timeout_ms) const {
    return wait_until(
        [&] {
            last_screen_ = capture_text();
            return last_screen_.find(text) == std::string::npos;
        },
        timeout_ms);
}

bool TmuxSession::pane_dead() const {
    return format("#{pane_dead}") == "1";
}

// Gives the exit status, or the signal's number made negative, so -15 after SIGTERM; nothing when
// the deadline passes. It needs remain-on-exit, which keeps the dead pane there to be asked.
std::optional<int> TmuxSession::wait_exit(int timeout_ms) const {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    auto dead_without_status_since = Clock::time_point::max();
    for (;;) {
        const std::string state = format("#{pane_dead};#{pane_dead_status};#{pane_dead_signal}");
        if (state.rfind("1;", 0) == 0) {
            // "1;0;" has its second ';' at index 3 and gives status 0. In "1;;9" it is at index 2,
            // so the status is empty and the signal gives -9.
            const std::size_t second = state.find(';', 2);
            const std::string status = state.substr(2, second - 2);
            if (!status.empty()) return std::atoi(status.c_str());
            const std::string signal = state.substr(second + 1);
            if (!signal.empty()) return -std::atoi(signal.c_str());
            // tmux 3.3 now and then leaves a pane's ended process unreaped, a zombie, so the
            // status never comes; another SIGCHLD makes the server reap it.
            const auto now = Clock::now();
            // max() means that no such state has been seen yet. The time restarts after each
            // SIGCHLD, so the server is nudged at most about once a second.
            if (dead_without_status_since == Clock::time_point::max()) {
                dead_without_status_since = now;
            } else if (now - dead_without_status_since > std::chrono::seconds(1) &&
                       process_is_zombie(pane_pid())) {
                ::kill(server_.pid, SIGCHLD);
                dead_without_status_since = now;
            }
        }
        // Tested after the state was read, so even a timeout of 0 takes one look at the pane.
        if (Clock::now() >= deadline) {
            last_screen_ = capture_text() + "pane state: " + state + "\n" + process_state();
            return std::nullopt;
        }
        pause_ms(poll_interval_ms);
    }
}

// What the kernel says of the pane's process, for the message of a test that waited in vain.
std::string TmuxSession::process_state() const {
    const std::string pid = std::to_string(pane_pid());
    std::ifstream status("/proc/" + pid + "/status");
    std::string text = "process " + pid + ":", line;
    if (!status) return text + " gone\n";
    while (std::getline(status, line)) {
        if (line.rfind("State:", 0) == 0 || line.rfind("PPid:", 0) == 0) text += " " + line;
    }
    return text + "\n";
}

int TmuxSession::pane_pid() const {
    return std::atoi(format("#{pane_pid}").c_str());
}

// The alert-bell hook set by the constructor adds 1 to @bells at each bell. -v prints the value
// alone, and no output reads as 0.
int TmuxSession::bell_count() const {
    std::string out = tmux({"show-options", "-gqv", "@bells"});
    return std::atoi(out.c_str());
}

// The count runs on from the session's start, so a bell rung before this call satisfies it at
// once.
bool TmuxSession::wait_for_bell(int timeout_ms) const {
    return wait_until([&] { return bell_count() > 0; }, timeout_ms);
}

// The lead byte tells how many bytes follow, and 0x3F >> extra keeps its value bits. For E2 95 90
// extra is 2 and the mask 0x0F: the value goes 0x2, 0x95, 0x2550.
std::u32string utf8_to_u32(std::string_view text) {
    std::u32string out;
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        int extra = byte >= 0xF0 ? 3 : byte >= 0xE0 ? 2 : byte >= 0xC0 ? 1 : 0;
        // A sequence cut short by the end of the text is taken byte by byte, which keeps the loop
        // below from reading past the end.
        if (extra > 0 && i + static_cast<std::size_t>(extra) >= text.size()) extra = 0;
        char32_t value = extra == 0 ? byte : byte & (0x3F >> extra);
        for (int k = 1; k <= extra; ++k) {
            value = (value << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        }
        out += value;
        i += static_cast<std::size_t>(extra) + 1;
    }
    return out;
}

// The ranges pick the shortest form, so that cells() can be compared with ordinary UTF-8 text:
// 0x2550 becomes E2 95 90 again. A stray byte 0xBA, decoded as the value 0xBA, comes back as the
// two bytes C2 BA.
std::string u32_to_utf8(std::u32string_view text) {
    std::string out;
    for (const char32_t c : text) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

} // namespace test_support
