// What one received byte costs in game mode and in terminal mode, inside the process: the program's
// own loop (the pointer hidden and shown, the byte put into the terminal window or written to
// standard output, the incoming line, the reaction chain at every CR) and the virtual PC's requests
// and receive interrupts, on a front end that looks at its input as seldom as the terminal's does
// and never draws. No terminal, pty or kernel is involved, so the figure is steady enough to
// compare builds; bench_pty_throughput measures the whole path.
//
// The line is a generator of 78-character game lines; the run ends with the line that ends the
// mode ("Returning to" in game mode, F4 in terminal mode).
//
// Usage: bench_game_mode_throughput [game|terminal] [megabytes]   (default: both, 20 MB)
#include <time.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "common/incoming_line.h"
#include "common/program.h"
#include "common/settings.h"
#include "console/mouse.h"
#include "console/screen.h"
#include "control/program.h"
#include "game/game_mode.h"
#include "platform/pc.h"
#include "platform/pc/front_end.h"
#include "platform/pc/io_ports.h"
#include "platform/pc/line.h"
#include "platform/pc/machine.h"
#include "serial/serial_port.h"

namespace {

int64_t clock_ns(clockid_t clock) {
    timespec ts{};
    clock_gettime(clock, &ts);
    return int64_t(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

// Game lines of 78 characters and CR LF, none of them one the program reacts to, then the end;
// handed out from a block made beforehand, as a tty line hands out what it has read.
class GameText : public pc::Line {
  public:
    GameText(uint64_t bytes, std::string last, std::function<void()> at_end)
        : bytes_(bytes), last_(std::move(last)), at_end_(std::move(at_end)) {
        for (int line = 0; line < block_lines; ++line) {
            char head[16];
            std::snprintf(head, sizeof head, "%08d", line);
            std::string row = head;
            for (int i = 0; row.size() < 78; ++i) row.push_back(char('!' + (line * 7 + i) % 94));
            block_ += row + "\r\n";
        }
    }
    int peek_received() override {
        if (sent_ < bytes_) return uint8_t(block_[at_]);
        const uint64_t i = sent_ - bytes_;
        return i < last_.size() ? uint8_t(last_[i]) : -1;
    }
    void take_received() override {
        if (sent_ < bytes_ && ++at_ == block_.size()) at_ = 0;
        if (++sent_ == bytes_ + last_.size() && at_end_) at_end_();
    }
    // Hands the UART the rest of the block at a time, as a tty line hands over what it read.
    int receive() override {
        sent_ += handed_; // the piece handed over last is all taken by now
        at_ = (at_ + handed_) % block_.size();
        handed_ = 0;
        if (sent_ + 1 >= bytes_) { // the last of the text, the end, and nothing after it
            const int byte = peek_received();
            if (byte >= 0) take_received();
            return byte;
        }
        handed_ = std::min<uint64_t>(block_.size() - at_, bytes_ - 1 - sent_);
        const auto* piece = reinterpret_cast<const uint8_t*>(block_.data()) + at_;
        hand_over_block(piece + 1, piece + handed_);
        return piece[0];
    }
    void send(uint8_t) override {}

  private:
    static constexpr int block_lines = 1000;
    uint64_t bytes_;
    std::string last_;
    std::function<void()> at_end_;
    std::string block_;
    size_t at_ = 0;
    uint64_t sent_ = 0;
    uint64_t handed_ = 0; // bytes of the block handed over to the UART, the first one returned
};

// Looks at its (empty) input as seldom as the terminal front end does; never sleeps or draws.
class QuietFront : public pc::FrontEnd {
  public:
    int64_t now_ns() override { return clock_ns(CLOCK_MONOTONIC); }
    int requests_per_service() const override { return 256; }
    void poll_input(pc::Machine&) override {}
    void sleep(pc::Machine&, const pc::WaitSet&) override {}
    void bell() override {}
    void write_real(int, const void*, size_t) override {}
    int read_real_stdin() override { return -1; }
};

void run(const char* mode, double megabytes) {
    const bool game = std::string(mode) == "game";
    const uint64_t bytes = uint64_t(megabytes * 1e6) / 80 * 80;
    QuietFront front;
    pc::Machine machine(front);
    settings = Settings{};
    settings.baud_code = 9;
    double wall = 0, cpu = 0;
    try {
        mouse_reset();
        mouse_set_text_cursor();
        serial_open();
        reset_video_mode();
        // Terminal mode ends with F4, pressed once the last byte is taken.
        std::function<void()> at_end;
        if (!game) at_end = [&machine] { machine.key_arrived(0x3E00); };
        machine.io().attach(settings.com_port,
                            std::make_unique<GameText>(
                                bytes, game ? "Returning to the menu\r\n" : "", std::move(at_end)));
        clear_incoming_line();
        const int64_t wall0 = clock_ns(CLOCK_MONOTONIC);
        const int64_t cpu0 = clock_ns(CLOCK_PROCESS_CPUTIME_ID);
        if (game) {
            terminal_mode = 0;
            game_mode_loop();
        } else {
            terminal_mode = -1;
            terminal_mode_loop();
        }
        wall = double(clock_ns(CLOCK_MONOTONIC) - wall0) / 1e9;
        cpu = double(clock_ns(CLOCK_PROCESS_CPUTIME_ID) - cpu0) / 1e9;
    } catch (const pc::ProgramExit& e) {
        std::fprintf(stderr, "the program ended with status %d\n", e.status);
        return;
    }
    std::printf("%-14s %8.2f MB/s  %6.1f ns CPU per byte  %.0f MB\n", mode,
                double(bytes) / wall / 1e6, cpu * 1e9 / double(bytes), double(bytes) / 1e6);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    const std::string only = argc > 1 ? argv[1] : "";
    const double megabytes = argc > 2 ? std::atof(argv[2]) : 20;
    std::printf("received bytes through the program in one process (build type %s)\n",
                NAVIGOR_BUILD_TYPE);
    if (only.empty() || only == "game") run("game", megabytes);
    if (only.empty() || only == "terminal") run("terminal", megabytes);
    return 0;
}
