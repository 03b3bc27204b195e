// How fast text scrolls through the terminal front end: the same 8 MB of text lines put into an
// 80 x 25 tmux pane by `cat` and by the console of the virtual PC in terminal mode (a byte per
// standard-output write, with the mouse and keyboard polls the terminal loop makes around each
// byte, and for comparison in 4 KB writes). The console renders at most one frame every 16 ms, so
// it can keep up with cat although every byte goes through the virtual text memory.
//
// Each run is timed inside its pane (the tests' tmux driver, tests/support), from the first byte to
// the last one shown; the best of three counts. Needs tmux.
//
// Usage: bench_terminal_throughput [megabytes]   (default 8)
// (internally: bench_terminal_throughput --pane bytes|chunks <text file> <result file>)

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/pc.h"
#include "platform/pc/front_end.h"
#include "platform/pc/machine.h"
#include "platform/pc/wait_set.h"
#include "platform/terminal/front_end.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/tmux_session.h"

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

// Runs command in a fresh private tmux server's 80 x 25 pane; the seconds it reports, or -1.
double time_in_tmux(const std::string& command, const std::string& result_file) {
    std::filesystem::remove(result_file);
    test_support::PaneOptions pane;
    pane.command = {"sh", "-c", command};
    pane.setup = {{"set-option", "-g", "status", "off"}};
    const test_support::TmuxSession session(pane);
    if (!session.started()) return -1;
    const bool done = test_support::TmuxSession::wait_until(
        [&] { return std::filesystem::exists(result_file); }, 2 * 60 * 1000);
    std::ifstream in(result_file);
    int64_t ns = 0;
    return done && in >> ns ? double(ns) / 1e9 : -1;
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
    const test_support::ScratchDir dir("navigor-bench");
    const std::string text_file = dir.file("text");
    const std::string result_file = dir.file("result");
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
