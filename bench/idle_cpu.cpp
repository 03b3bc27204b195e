// What waiting costs: the CPU time and the wake-ups per second of a program that polls and finds
// nothing, as the program's loops do (the DOS input status, the mouse status and the UART's line
// status on every pass), on the real terminal front end attached to a pseudo-terminal. Beside it
// for scale: the same loop waiting on the tick counter (a time-slice release each pass), the same
// loop sending a byte each pass through the program's serial driver to the built-in modem at
// 38400 bit/s (the modem's echo drained from the ring), where the wait for THR empty should sleep
// until each frame ends (about one wake-up a frame, 3,490 a second), and the same loop on a
// machine that never sleeps, which is what an unthrottled polling program costs.
//
// The pseudo-terminal's side types 's' to start the measurement and 'q' to end it, so the program
// sleeps undisturbed in between. Wake-ups are the voluntary context switches of the process.
//
// Usage: bench_idle_cpu [seconds]   (default 5)
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>

#include "app/line_factory.h"
#include "common/settings.h"
#include "platform/pc.h"
#include "platform/pc/front_end.h"
#include "platform/pc/io_ports.h"
#include "platform/pc/machine.h"
#include "platform/terminal/front_end.h"
#include "serial/serial_port.h"

namespace {

constexpr uint16_t line_status_port = 0x3FD; // COM1

struct Figures {
    double wall_s = 0;
    double cpu_s = 0;
    double wakeups = 0;
    double passes = 0;
};

double seconds_now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

struct Snapshot {
    double wall_s;
    double cpu_s;
    long voluntary_switches;
};

Snapshot snapshot() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return {seconds_now(),
            double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
                double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6,
            u.ru_nvcsw};
}

Figures between(const Snapshot& a, const Snapshot& b, long passes) {
    return {b.wall_s - a.wall_s, b.cpu_s - a.cpu_s,
            double(b.voluntary_switches - a.voluntary_switches), double(passes)};
}

enum class Loop { waits_for_input, waits_on_ticks, sends };

// One pass of a waiting loop; true when the key ends it.
bool pass(Loop loop, uint16_t& key) {
    key = 0;
    if (pc::dos_input_status()) key = uint16_t(pc::bios_read_key() & 0xFF);
    uint16_t buttons = 0, x = 0, y = 0;
    pc::mouse_driver_status(buttons, x, y);
    if (loop == Loop::sends) {
        serial_send('x');
        while (serial_available()) serial_read();
    } else {
        pc::port_in(line_status_port);
    }
    if (loop == Loop::waits_on_ticks) pc::release_time_slice();
    return key == 'q';
}

// The program on the pseudo-terminal: waits for 's', measures until 'q'.
Figures wait_on_terminal(Loop loop) {
    const std::unique_ptr<pc::FrontEnd> front = pc::make_terminal_front_end();
    pc::Machine machine(*front);
    machine.io().set_line_maker(app::make_line);
    pc::wire_com_port(1, "MODEM");
    if (loop == Loop::sends) {
        settings = Settings{};
        settings.baud_code = 9; // 38400, 8N2
        serial_open();
    }
    pc::bios_set_video_mode(3);
    pc::mouse_driver_reset();
    uint16_t key = 0;
    while (!pass(loop == Loop::sends ? Loop::waits_for_input : loop, key) && key != 's') {
    }
    const Snapshot start = snapshot();
    long passes = 0;
    while (!pass(loop, key)) ++passes;
    const Snapshot end = snapshot();
    front->finish(machine, 0);
    return between(start, end, passes);
}

// A front end that never sleeps: the loop runs flat out, as on a machine without idle detection.
class NeverSleeps : public pc::FrontEnd {
  public:
    int64_t now_ns() override {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
    void poll_input(pc::Machine&) override {}
    void sleep(pc::Machine&, const pc::WaitSet&) override {}
    void bell() override {}
    void write_real(int, const void*, size_t) override {}
    int read_real_stdin() override { return -1; }
};

Figures busy_loop(double seconds) {
    NeverSleeps front;
    pc::Machine machine(front);
    pc::bios_set_video_mode(3);
    uint16_t key = 0;
    const Snapshot start = snapshot();
    long passes = 0;
    for (; seconds_now() - start.wall_s < seconds; ++passes) pass(Loop::waits_for_input, key);
    return between(start, snapshot(), passes);
}

// Runs wait_on_terminal in a child on a pseudo-terminal of 80 x 25 and plays its user.
bool measure_on_pty(Loop loop, double seconds, Figures& figures) {
    int report[2];
    if (pipe(report) != 0) return false;
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    int master = -1;
    const pid_t pid = forkpty(&master, nullptr, nullptr, &size);
    if (pid < 0) return false;
    if (pid == 0) {
        close(report[0]);
        setenv("TERM", "xterm-256color", 1);
        const Figures f = wait_on_terminal(loop);
        if (write(report[1], &f, sizeof f) != sizeof f) _exit(1);
        _exit(0);
    }
    close(report[1]);
    // Keeps the terminal's output drained while the program runs.
    auto drain_for = [&](double span_s) {
        const double end = seconds_now() + span_s;
        char buffer[4096];
        for (double left; (left = end - seconds_now()) > 0;) {
            pollfd p{master, POLLIN, 0};
            if (poll(&p, 1, int(left * 1000) + 1) > 0 && read(master, buffer, sizeof buffer) <= 0)
                return;
        }
    };
    drain_for(0.5);
    bool got = write(master, "s", 1) == 1;
    if (got) drain_for(seconds);
    got = got && write(master, "q", 1) == 1;
    if (got) drain_for(0.3);
    got = got && read(report[0], &figures, sizeof figures) == sizeof figures;
    close(report[0]);
    close(master);
    // Reaped on every path; a child that did not take its 'q' is not left running.
    if (!got) kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    return got;
}

void print(const char* what, const Figures& f) {
    std::printf("%-52s %6.1f s  CPU %8.4f%% of a core  %8.1f wake-ups/s  %12.0f passes/s\n", what,
                f.wall_s, 100.0 * f.cpu_s / f.wall_s, f.wakeups / f.wall_s, f.passes / f.wall_s);
}

} // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 5.0;
    Figures idle, ticks, sends;
    if (!measure_on_pty(Loop::waits_for_input, seconds, idle) ||
        !measure_on_pty(Loop::waits_on_ticks, seconds, ticks) ||
        !measure_on_pty(Loop::sends, seconds, sends)) {
        std::fprintf(stderr, "bench_idle_cpu: could not run the program on a pseudo-terminal\n");
        return 1;
    }
    const Figures busy = busy_loop(seconds < 2 ? seconds : 2);
    std::printf(
        "A polling loop (input status, mouse status, line status) while nothing happens:\n");
    print("waiting for input (terminal front end, pty)", idle);
    print("waiting on the tick counter (time-slice release)", ticks);
    print("unthrottled: the same loop never sleeping", busy);
    std::printf("goal while waiting: under 0.2%% of a core and under 20 wake-ups a second\n");
    std::printf("\nThe same loop sending a byte each pass to the built-in modem at 38400 bit/s:\n");
    print("sending flat out (passes/s = bytes/s)", sends);
    std::printf("expected: about 3,490 bytes and as many wake-ups a second, no busy loop\n");
    return 0;
}
