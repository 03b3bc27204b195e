#include "platform/terminal/signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>

namespace pc::terminal_signals {

namespace {

constexpr int break_signals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int fatal_signals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr size_t max_restore_bytes = 256;

int wake_pipe[2] = {-1, -1};
volatile sig_atomic_t break_came = 0;
volatile sig_atomic_t resize_came = 0;

// The emergency restore, filled in before it is armed and only read by the handler afterwards.
volatile sig_atomic_t armed = 0;
int terminal_out = -1;
int terminal_modes = -1;
bool have_modes = false;
termios saved{};
char restore[max_restore_bytes];
size_t restore_length = 0;
struct sigaction previous[NSIG];

void wake() {
    const int saved_errno = errno;
    const char byte = 1;
    if (wake_pipe[1] >= 0 && write(wake_pipe[1], &byte, 1) < 0) {
        // A full pipe already wakes the front end.
    }
    errno = saved_errno;
}

void on_break(int) {
    break_came = 1;
    wake();
}

void on_resize(int) {
    resize_came = 1;
    wake();
}

void on_fatal(int signo, siginfo_t* info, void*) {
    emergency_restore();
    sigaction(signo, &previous[signo], nullptr);
    // A fault repeats when the handler returns, now into the previous handler; a signal that was
    // sent (abort, kill) is sent again.
    if (signo == SIGABRT || info == nullptr || info->si_code <= 0) raise(signo);
}

void drain() {
    char buffer[64];
    while (read(wake_pipe[0], buffer, sizeof buffer) > 0) {
    }
}

} // namespace

void install() {
    if (wake_pipe[0] >= 0) return;
    if (pipe2(wake_pipe, O_NONBLOCK | O_CLOEXEC) != 0) wake_pipe[0] = wake_pipe[1] = -1;

    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    // Restarting keeps the rest of the machine free of EINTR; the front end's own waits are polls,
    // which a signal always ends.
    action.sa_flags = SA_RESTART;
    action.sa_handler = on_break;
    for (int signo : break_signals) sigaction(signo, &action, nullptr);
    action.sa_handler = on_resize;
    sigaction(SIGWINCH, &action, nullptr);

    struct sigaction fatal {};
    sigemptyset(&fatal.sa_mask);
    fatal.sa_flags = SA_SIGINFO | SA_ONSTACK;
    fatal.sa_sigaction = on_fatal;
    for (int signo : fatal_signals) sigaction(signo, &fatal, &previous[signo]);

    static std::terminate_handler previous_terminate = std::set_terminate([] {
        emergency_restore();
        if (previous_terminate) previous_terminate();
        std::abort();
    });
}

int wake_fd() {
    return wake_pipe[0];
}

Taken take(bool woken) {
    if (!woken && !break_came && !resize_came) return {};
    // Emptied first: a signal that comes after this leaves its byte for the next wait.
    drain();
    Taken taken{break_came != 0, resize_came != 0};
    if (taken.break_signal) break_came = 0;
    if (taken.resize) resize_came = 0;
    return taken;
}

void arm_emergency_restore(int out_fd, int modes_fd, const termios* saved_modes,
                           std::string_view restore_bytes) {
    armed = 0;
    terminal_out = out_fd;
    terminal_modes = modes_fd;
    have_modes = saved_modes != nullptr;
    if (saved_modes) saved = *saved_modes;
    restore_length = std::min(restore_bytes.size(), max_restore_bytes);
    std::memcpy(restore, restore_bytes.data(), restore_length);
    armed = 1;
}

void disarm_emergency_restore() {
    armed = 0;
}

void emergency_restore() {
    if (!armed) return;
    armed = 0;
    size_t done = 0;
    while (done < restore_length) {
        const ssize_t n = write(terminal_out, restore + done, restore_length - done);
        if (n <= 0 && errno != EINTR) break;
        if (n > 0) done += size_t(n);
    }
    if (have_modes) tcsetattr(terminal_modes, TCSANOW, &saved);
}

} // namespace pc::terminal_signals
