// Bytes per second from a line through the virtual UART, the program's receive interrupt and its
// ring to serial_read, and the CPU time each byte costs; the same for polled mode (NOINT).
//
// The line is a generator that always has the next byte, so the figure is the cost of the path
// itself: the requests, the register model, the interrupt delivery and the handler.
#include <time.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/settings.h"
#include "platform/headless/headless.h"
#include "platform/pc/io_ports.h"
#include "platform/pc/line.h"
#include "platform/pc/machine.h"
#include "serial/serial_port.h"

namespace {

uint64_t bytes_per_run = 20'000'000;

uint8_t pattern(uint64_t i) {
    return uint8_t((i * 131) ^ (i >> 9));
}

class GeneratorLine : public pc::Line {
  public:
    explicit GeneratorLine(uint64_t count) : count_(count) {}
    int peek_received() override { return next_ < count_ ? pattern(next_) : -1; }
    void take_received() override { ++next_; }
    // The next 4 KB at a time, handed over to the UART as a tty line hands over what it read.
    int receive() override {
        next_ += handed_;
        handed_ = std::min<uint64_t>(block_.size(), count_ - next_);
        if (handed_ == 0) return -1;
        for (uint64_t i = 0; i < handed_; ++i) block_[i] = pattern(next_ + i);
        hand_over_block(block_.data() + 1, block_.data() + handed_);
        return block_[0];
    }
    void send(uint8_t) override {}

  private:
    uint64_t count_;
    uint64_t next_ = 0;
    uint64_t handed_ = 0;
    std::array<uint8_t, 4096> block_{};
};

double seconds(clockid_t clock) {
    timespec ts{};
    clock_gettime(clock, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

void run(const char* name, int16_t noint) {
    settings = Settings{};
    settings.noint = noint;
    settings.baud_code = 9;
    pc::Headless h;
    h.machine().io().set_logging(false);
    uint64_t errors = 0;
    double wall = 0, cpu = 0;
    h.run([&] {
        serial_open();
        // Wired after the set-up, whose drain would otherwise swallow the stream.
        h.machine().io().attach(1, std::make_unique<GeneratorLine>(bytes_per_run));
        const double wall0 = seconds(CLOCK_MONOTONIC);
        const double cpu0 = seconds(CLOCK_PROCESS_CPUTIME_ID);
        for (uint64_t i = 0; i < bytes_per_run; ++i) {
            if (uint8_t(serial_read()) != pattern(i)) ++errors;
        }
        wall = seconds(CLOCK_MONOTONIC) - wall0;
        cpu = seconds(CLOCK_PROCESS_CPUTIME_ID) - cpu0;
    });
    std::printf("%-26s %8.2f MB/s  %6.1f ns CPU per byte  %llu bytes, %llu wrong\n", name,
                double(bytes_per_run) / wall / 1e6, cpu * 1e9 / double(bytes_per_run),
                static_cast<unsigned long long>(bytes_per_run),
                static_cast<unsigned long long>(errors));
}

} // namespace

// With an argument "ring" or "polled", only that path runs (for a profiler); a second argument
// gives the bytes per run.
int main(int argc, char** argv) {
    const std::string only = argc > 1 ? argv[1] : "";
    if (argc > 2) bytes_per_run = std::strtoull(argv[2], nullptr, 10);
    std::printf("serial receive path, %llu bytes per run (38400 bit/s on a wire is 3490 B/s)\n",
                static_cast<unsigned long long>(bytes_per_run));
    if (only.empty() || only == "ring") run("interrupt and ring", 0);
    if (only.empty() || only == "polled") run("polled (NOINT)", -1);
    return 0;
}
