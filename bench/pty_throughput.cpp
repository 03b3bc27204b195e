// Game text through Navigor against a plain serial terminal, side by side on identical paths:
// lines of 78 characters are written into one end of a socat pty pair; on the other end runs
// Navigor (LINE: the pty) or picocom, inside an 80 x 25 tmux pane; a run lasts until the last
// line shows in the pane. Navigor runs in game mode (after the game's welcome line: every byte
// goes into the terminal window and the incoming line) and in terminal mode (before it: every
// byte goes to standard output through the DOS console). The runs alternate, picocom, game mode,
// terminal mode, round after round, so a change in the machine's load touches all of them; the
// median of the rounds counts.
//
// Printed for each: the rate, the ratio to picocom's, the CPU time of the receiving process per
// MB and the system time within it (the pane's process, between the first byte written and the last
// line shown) and its peak resident memory over the whole session. MB is 10^6 bytes.
//
// Usage: bench_pty_throughput [--mb N] [--rounds N] [--navigor PATH]...
//   --mb N        megabytes of text per run (default 16)
//   --rounds N    rounds of alternating runs (default 3)
//   --navigor P   the navigor to measure (default: the one of this build); given more than once,
//                 each is measured in the same rounds (say an older build beside this one)
// Needs socat, tmux and picocom; says so and does nothing when one is missing.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

constexpr const char* welcome_line = "\r\n              Welcome to Zentarium\r\n";
constexpr const char* end_marker = "BENCH-END-OF-TEXT";
constexpr auto ready_timeout = std::chrono::seconds(10);
constexpr auto run_timeout = std::chrono::minutes(3);
constexpr auto pane_poll = std::chrono::milliseconds(5);

// ---- Processes --------------------------------------------------------------------------------

// A short command (tmux's), its standard error discarded; its status and standard output.
test_support::CommandResult quiet(const std::vector<std::string>& argv) {
    return test_support::run_command(argv, 10000,
                                     {.working_dir = {},
                                      .out = test_support::Output::capture,
                                      .err = test_support::Output::discard});
}

// The CPU seconds a process has used so far in user and in system mode, from /proc.
struct CpuSeconds {
    double user = -1;
    double system = -1;
};
CpuSeconds cpu_seconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t close_paren = stat.rfind(')');
    if (close_paren == std::string::npos) return {};
    std::istringstream fields(stat.substr(close_paren + 2));
    std::string field;
    // After the name: state is field 3; utime and stime are fields 14 and 15.
    for (int i = 3; i < 14; ++i) fields >> field;
    long long utime = 0, stime = 0;
    fields >> utime >> stime;
    const double tick = double(sysconf(_SC_CLK_TCK));
    return {double(utime) / tick, double(stime) / tick};
}

// The peak resident memory of a process so far (VmHWM), in KiB.
long peak_rss_kib(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    }
    return -1;
}

// ---- The pty pair and the pane ----------------------------------------------------------------

// Two ptys joined by socat: the bench writes into the first, the program reads the second.
class PtyPair {
  public:
    PtyPair(const fs::path& dir, int n)
        : writer_link_(dir / ("in-" + std::to_string(n))),
          reader_link_(dir / ("out-" + std::to_string(n))) {
        const auto give_up = Clock::now() + ready_timeout;
        while (socat_.running() && !(fs::exists(writer_link_) && fs::exists(reader_link_)) &&
               Clock::now() < give_up)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    bool ready() const { return socat_.started() && fs::exists(reader_link_); }
    std::string reader() const { return fs::read_symlink(reader_link_).string(); }
    // The writing end, raw, so the text arrives unchanged.
    int open_writer() const {
        const int fd = open(writer_link_.c_str(), O_WRONLY | O_NOCTTY);
        if (fd < 0) return -1;
        termios t{};
        if (tcgetattr(fd, &t) == 0) {
            cfmakeraw(&t);
            tcsetattr(fd, TCSANOW, &t);
        }
        return fd;
    }

  private:
    fs::path writer_link_;
    fs::path reader_link_;
    // Ended and reaped with the pair.
    test_support::ChildProcess socat_{{"socat", "pty,raw,echo=0,link=" + writer_link_.string(),
                                       "pty,raw,echo=0,link=" + reader_link_.string()},
                                      {.working_dir = {},
                                       .out = test_support::Output::discard,
                                       .err = test_support::Output::discard}};
};

// A private tmux server with one 80 x 25 pane running a command.
class Pane {
  public:
    Pane(const std::string& socket, const std::string& command) : socket_(socket) {
        std::vector<std::string> start = tmux();
        for (const char* a : {"start-server", ";", "set", "-g", "status", "off", ";", "set", "-g",
                              "default-terminal", "tmux-256color", ";", "new-session", "-d", "-x",
                              "80", "-y", "25"})
            start.push_back(a);
        start.push_back(command);
        started_ = quiet(start).status == 0;
    }
    ~Pane() {
        // The program in the pane saves its map as it goes; the scratch folder can go only after.
        const pid_t program = started_ ? process() : 0;
        std::vector<std::string> kill = tmux();
        kill.push_back("kill-server");
        quiet(kill);
        const auto give_up = Clock::now() + ready_timeout;
        while (program > 0 && fs::exists("/proc/" + std::to_string(program)) &&
               Clock::now() < give_up)
            std::this_thread::sleep_for(pane_poll);
        std::error_code ignored;
        fs::remove(fs::path("/tmp") / ("tmux-" + std::to_string(getuid())) / socket_, ignored);
    }
    Pane(const Pane&) = delete;
    Pane& operator=(const Pane&) = delete;

    bool started() const { return started_; }
    std::string screen() const {
        std::vector<std::string> capture = tmux();
        for (const char* a : {"capture-pane", "-p"}) capture.push_back(a);
        return quiet(capture).out;
    }
    pid_t process() const {
        std::vector<std::string> display = tmux();
        for (const char* a : {"display-message", "-p", "#{pane_pid}"}) display.push_back(a);
        return pid_t(std::atol(quiet(display).out.c_str()));
    }
    // Waits until the pane shows text; false at the deadline.
    bool wait_for(const std::string& text, Clock::duration timeout) const {
        const auto give_up = Clock::now() + timeout;
        while (Clock::now() < give_up) {
            if (screen().find(text) != std::string::npos) return true;
            std::this_thread::sleep_for(pane_poll);
        }
        return false;
    }

  private:
    std::vector<std::string> tmux() const { return {"tmux", "-L", socket_, "-f", "/dev/null"}; }

    std::string socket_;
    bool started_ = false;
};

// ---- The runs ---------------------------------------------------------------------------------

enum class Receiver { picocom, game_mode, terminal_mode };

struct Run {
    double seconds = -1;
    double cpu_s = -1;    // user and system
    double system_s = -1; // of which system
    long peak_rss_kib = -1;
};

bool write_all(int fd, const char* bytes, size_t count) {
    while (count > 0) {
        const ssize_t n = write(fd, bytes, count);
        if (n > 0) {
            bytes += n;
            count -= size_t(n);
        } else if (!(n < 0 && errno == EINTR)) {
            return false;
        }
    }
    return true;
}

// Lines of 78 characters and CR LF, each a little different, none of them one the program reacts
// to; the last one carries the end marker.
std::string make_text(size_t bytes) {
    std::string text;
    text.reserve(bytes + 160);
    for (int line = 0; text.size() < bytes; ++line) {
        char head[32];
        const int n = std::snprintf(head, sizeof head, "%08d ", line);
        std::string row(head, size_t(n));
        for (int i = 0; row.size() < 78; ++i) row.push_back(char('!' + (line * 7 + i) % 94));
        text += row + "\r\n";
    }
    std::string last = std::string("99999999 ") + end_marker;
    last.resize(78, '.');
    return text + last + "\r\n";
}

std::optional<Run> run_once(Receiver receiver, const std::string& navigor, const fs::path& dir,
                            const std::string& text) {
    static int runs = 0;
    const int n = ++runs;
    PtyPair pair(dir, n);
    if (!pair.ready()) return std::nullopt;
    std::string command;
    const char* ready_text = "Ready for modem dial commands!";
    if (receiver == Receiver::picocom) {
        command = "exec picocom -b 38400 " + pair.reader();
        ready_text = "Terminal ready";
    } else {
        const std::string map = (dir / ("zn-" + std::to_string(n) + ".map")).string();
        command =
            "exec " + navigor + " 38400 map: " + map + " initmap line: " + pair.reader() + " 2>&1";
    }
    Pane pane("navigor-bench-" + std::to_string(getpid()) + "-" + std::to_string(n), command);
    if (!pane.started() || !pane.wait_for(ready_text, ready_timeout)) return std::nullopt;
    const int fd = pair.open_writer();
    if (fd < 0) return std::nullopt;
    if (receiver == Receiver::game_mode) {
        if (!write_all(fd, welcome_line, std::strlen(welcome_line)) ||
            !pane.wait_for("(F1: Not saving)", ready_timeout)) {
            close(fd);
            return std::nullopt;
        }
    }
    const pid_t pid = pane.process();
    const CpuSeconds cpu0 = cpu_seconds(pid);
    const auto start = Clock::now();
    bool written = false;
    std::thread writer([&] { written = write_all(fd, text.data(), text.size()); });
    const bool shown = pane.wait_for(end_marker, run_timeout);
    const auto end = Clock::now();
    const CpuSeconds cpu1 = cpu_seconds(pid);
    const long rss = peak_rss_kib(pid);
    if (!shown) close(fd); // a writer blocked on a full pty gives up when the pane goes
    writer.join();
    if (shown) close(fd);
    if (!shown || !written) return std::nullopt;
    return Run{std::chrono::duration<double>(end - start).count(),
               (cpu1.user + cpu1.system) - (cpu0.user + cpu0.system), cpu1.system - cpu0.system,
               rss};
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? -1 : v[v.size() / 2];
}

struct Series {
    std::string name;
    Receiver receiver;
    std::string navigor;
    std::vector<Run> runs;

    double median_seconds() const {
        std::vector<double> s;
        for (const Run& r : runs) s.push_back(r.seconds);
        return median(s);
    }
    double median_cpu() const {
        std::vector<double> s;
        for (const Run& r : runs) s.push_back(r.cpu_s);
        return median(s);
    }
    double median_system() const {
        std::vector<double> s;
        for (const Run& r : runs) s.push_back(r.system_s);
        return median(s);
    }
    long peak_rss() const {
        long peak = -1;
        for (const Run& r : runs) peak = std::max(peak, r.peak_rss_kib);
        return peak;
    }
};

struct Options {
    double megabytes = 16;
    int rounds = 3;
    std::vector<std::string> navigors;
};

bool parse(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (i + 1 >= argc) return false;
        if (a == "--mb")
            o.megabytes = std::atof(argv[++i]);
        else if (a == "--rounds")
            o.rounds = std::atoi(argv[++i]);
        else if (a == "--navigor")
            o.navigors.push_back(fs::absolute(argv[++i]).string());
        else
            return false;
    }
    if (o.navigors.empty()) o.navigors.push_back(NAVIGOR_PATH);
    return o.megabytes > 0 && o.rounds > 0;
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parse(argc, argv, options)) {
        std::fprintf(stderr,
                     "usage: bench_pty_throughput [--mb N] [--rounds N] [--navigor PATH]...\n");
        return 2;
    }
    for (const char* tool : {"socat", "tmux", "picocom"}) {
        if (!test_support::program_in_path(tool)) {
            std::printf("bench_pty_throughput: skipped, %s is not installed "
                        "(scripts/install-deps installs it)\n",
                        tool);
            return 0;
        }
    }
    for (const std::string& navigor : options.navigors) {
        if (access(navigor.c_str(), X_OK) != 0) {
            std::fprintf(stderr, "bench_pty_throughput: no program at %s\n", navigor.c_str());
            return 1;
        }
    }
    signal(SIGPIPE, SIG_IGN);
    setenv("LC_ALL", "C.UTF-8", 1);
    unsetenv("TMUX");

    std::string dir_pattern = (fs::temp_directory_path() / "navigor-bench-XXXXXX").string();
    if (!mkdtemp(dir_pattern.data())) {
        std::fprintf(stderr, "bench_pty_throughput: no scratch folder\n");
        return 1;
    }
    const fs::path dir = dir_pattern;
    const std::string text = make_text(size_t(options.megabytes * 1e6));
    const double mb = double(text.size()) / 1e6;

    std::vector<Series> series;
    series.push_back({"picocom", Receiver::picocom, "", {}});
    for (size_t i = 0; i < options.navigors.size(); ++i) {
        const std::string tag = options.navigors.size() > 1 ? " #" + std::to_string(i + 1) : "";
        series.push_back(
            {"navigor" + tag + ", game mode", Receiver::game_mode, options.navigors[i], {}});
        series.push_back({"navigor" + tag + ", terminal mode",
                          Receiver::terminal_mode,
                          options.navigors[i],
                          {}});
    }
    int failures = 0;
    for (int round = 0; round < options.rounds; ++round) {
        for (Series& s : series) {
            const std::optional<Run> run = run_once(s.receiver, s.navigor, dir, text);
            if (run)
                s.runs.push_back(*run);
            else
                ++failures;
        }
    }
    std::error_code ignored;
    fs::remove_all(dir, ignored);

    std::printf("%.1f MB of 78-character lines through a socat pty pair into an 80 x 25 tmux "
                "pane; median of %d alternating rounds; build type %s\n",
                mb, options.rounds, NAVIGOR_BUILD_TYPE);
    for (size_t i = 0; i < options.navigors.size(); ++i) {
        std::printf("  navigor%s: %s\n",
                    options.navigors.size() > 1 ? (" #" + std::to_string(i + 1)).c_str() : "",
                    options.navigors[i].c_str());
    }
    std::printf("  %-34s %8s %9s %9s %10s %10s %12s\n", "receiver", "s", "MB/s", "ratio",
                "CPU-s/MB", "of it sys", "peak RSS");
    const double picocom_s = series[0].median_seconds();
    for (const Series& s : series) {
        if (s.runs.empty()) {
            std::printf("  %-34s  no run finished\n", s.name.c_str());
            continue;
        }
        const double secs = s.median_seconds();
        std::printf("  %-34s %8.3f %9.2f %9.2f %10.4f %10.4f %8.2f MiB\n", s.name.c_str(), secs,
                    mb / secs, picocom_s > 0 ? picocom_s / secs : 0.0, s.median_cpu() / mb,
                    s.median_system() / mb, double(s.peak_rss()) / 1024.0);
    }
    std::printf("goals: navigor at least 1.0 x picocom in both modes, at most 0.04 CPU-s/MB in "
                "game mode\n");
    if (failures > 0) std::printf("%d run(s) did not finish and are left out\n", failures);
    return failures > 0 ? 1 : 0;
}
