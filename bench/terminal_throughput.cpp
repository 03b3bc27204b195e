// How fast text scrolls through the terminal front end: the same 8 MB of text lines put into an
// 80 x 25 tmux pane by `cat` and by the console of the virtual PC in terminal mode (a byte per
// standard-output write, with the mouse and keyboard polls the terminal loop makes around each
// byte, and for comparison in 4 KB writes). The console renders at most one frame every 16 ms, so
// it can keep up with cat although every byte goes through the virtual text memory.
//
// Each run is timed inside its pane, from the first byte to the last one shown; the best of three
// counts. Needs tmux.
//
// Usage: bench_terminal_throughput [megabytes]   (default 8)
// (internally: bench_terminal_throughput --pane bytes|chunks <text file> <result file>)
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/pc.h"
#include "platform/pc/front_end.h"
#include "platform/pc/machine.h"
#include "platform/pc/wait_set.h"
#include "platform/terminal/front_end.h"

extern char** environ;

namespace {

int64_t now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// ---- Inside the pane --------------------------------------------------------------------------

int run_in_pane(const std::string& mode, const std::string& text_file,
                const std::string& result_file) {
    std::ifstream in(text_file, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::unique_ptr<pc::FrontEnd> front = pc::make_terminal_front_end();
    pc::Machine machine(*front);
    pc::bios_set_video_mode(3);
    pc::mouse_driver_reset();

    const int64_t start = now_ns();
    if (mode == "bytes") {
        uint16_t buttons = 0, x = 0, y = 0;
        for (char ch : text) {
            pc::mouse_driver_status(buttons, x, y);
            pc::dos_write(1, &ch, 1);
            pc::dos_input_status();
        }
    } else {
        constexpr size_t chunk = 4096;
        for (size_t i = 0; i < text.size(); i += chunk)
            pc::dos_write(1, text.data() + i, std::min(chunk, text.size() - i));
    }
    // Idle once, long enough for the last frame to be rendered.
    pc::WaitSet wait;
    wait.due_at(machine.now_ns() + 20'000'000);
    front->sleep(machine, wait);
    const int64_t elapsed = now_ns() - start;

    front->finish(machine, 0);
    const std::string tmp = result_file + ".tmp";
    std::ofstream(tmp) << elapsed << "\n";
    std::filesystem::rename(tmp, result_file);
    return 0;
}

// ---- The conductor ----------------------------------------------------------------------------

int run(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs command in a fresh private tmux server's 80 x 25 pane; the seconds it reports, or -1.
double time_in_tmux(const std::string& command, const std::string& result_file) {
    static int runs = 0;
    const std::string socket =
        "navigor-bench-" + std::to_string(getpid()) + "-" + std::to_string(++runs);
    std::filesystem::remove(result_file);
    const std::vector<std::string> tmux = {"tmux", "-L", socket, "-f", "/dev/null"};
    std::vector<std::string> start = tmux;
    for (const char* a :
         {"start-server", ";", "set", "-g", "status", "off", ";", "set", "-g", "default-terminal",
          "tmux-256color", ";", "new-session", "-d", "-x", "80", "-y", "25"})
        start.push_back(a);
    start.push_back(command);
    double seconds = -1;
    if (run(start) == 0) {
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        while (!std::filesystem::exists(result_file) && std::chrono::steady_clock::now() < give_up)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::ifstream in(result_file);
        int64_t ns = 0;
        if (in >> ns) seconds = double(ns) / 1e9;
    }
    std::vector<std::string> kill = tmux;
    kill.push_back("kill-server");
    run(kill);
    std::filesystem::remove(std::filesystem::path("/tmp") / ("tmux-" + std::to_string(getuid())) /
                            socket);
    return seconds;
}

double best_of_three(const std::string& command, const std::string& result_file) {
    double best = -1;
    for (int i = 0; i < 3; ++i) {
        const double s = time_in_tmux(command, result_file);
        if (s > 0 && (best < 0 || s < best)) best = s;
    }
    return best;
}

// Lines of 79 characters with CR LF, each a little different, as a BBS sends them.
std::string make_text(size_t bytes) {
    std::string text;
    text.reserve(bytes + 128);
    for (int line = 0; text.size() < bytes; ++line) {
        char head[32];
        const int n = std::snprintf(head, sizeof head, "%08d ", line);
        std::string row(head, size_t(n));
        for (int i = 0; row.size() < 79; ++i) row.push_back(char('!' + (line * 7 + i) % 94));
        text += row + "\r\n";
    }
    return text;
}

int conduct(double megabytes) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("navigor-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string text_file = (dir / "text").string();
    const std::string result_file = (dir / "result").string();
    const std::string text = make_text(size_t(megabytes * 1024 * 1024));
    std::ofstream(text_file, std::ios::binary) << text;
    const double mb = double(text.size()) / (1024.0 * 1024.0);

    setenv("LC_ALL", "C.UTF-8", 1);
    unsetenv("TMUX");
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::string cat = "a=$(date +%s%N); cat " + text_file + "; b=$(date +%s%N); echo " +
                            "$((b - a)) > " + result_file + ".tmp; mv " + result_file + ".tmp " +
                            result_file;
    const double cat_s = best_of_three(cat, result_file);
    const double bytes_s = best_of_three(
        "exec " + self + " --pane bytes " + text_file + " " + result_file, result_file);
    const double chunks_s = best_of_three(
        "exec " + self + " --pane chunks " + text_file + " " + result_file, result_file);
    std::filesystem::remove_all(dir);
    if (cat_s <= 0 || bytes_s <= 0 || chunks_s <= 0) {
        std::fprintf(stderr, "bench_terminal_throughput: a run in tmux failed (is tmux there?)\n");
        return 1;
    }
    std::printf("Scrolling %.1f MB of 79-character lines into an 80 x 25 tmux pane (best of 3):\n",
                mb);
    std::printf("  %-50s %7.3f s  %7.1f MB/s\n", "cat", cat_s, mb / cat_s);
    std::printf("  %-50s %7.3f s  %7.1f MB/s  ratio to cat %.2f\n",
                "console, a byte a write with the terminal loop's polls", bytes_s, mb / bytes_s,
                cat_s / bytes_s);
    std::printf("  %-50s %7.3f s  %7.1f MB/s  ratio to cat %.2f\n", "console, 4 KB writes",
                chunks_s, mb / chunks_s, cat_s / chunks_s);
    std::printf("goal: a ratio of at least 0.5\n");
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::strcmp(argv[1], "--pane") == 0)
        return run_in_pane(argv[2], argv[3], argv[4]);
    return conduct(argc > 1 ? std::atof(argv[1]) : 8.0);
}
