/*
 * Runs programs for the tests and reads their standard output through a pipe. spawn forks and
 * execs for both users: run_command reads until end of file or the deadline and then reaps, while
 * ChildProcess keeps the read end open and hands out one line at a time. running() and stop() can
 * each collect the child, so they share reaped_ and wait_status_. SimServer takes its port from
 * the first line its process prints.
 */
#include "tests/e2e/child_process.h"
#include "tests/support/child_wait.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace e2e {

namespace {

using test_support::Clock;
using test_support::remaining_ms;

// Forks and execs argv with stdout on out_fd (when >= 0) and stdin on /dev/null.
pid_t spawn(const std::vector<std::string>& argv, int out_fd, const std::string& working_dir) {
    // Built before the fork, so the child allocates nothing. execvp wants non-const pointers,
    // hence the copies, which must not move once their addresses are taken.
    std::vector<std::string> copies = argv;
    std::vector<char*> pointers;
    for (std::string& arg : copies) pointers.push_back(arg.data());
    pointers.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int null_fd = ::open("/dev/null", O_RDWR);
        if (null_fd >= 0) ::dup2(null_fd, 0);
        // dup2 clears close-on-exec on the copy, so descriptor 1 survives the exec while the
        // O_CLOEXEC pipe ends close.
        if (out_fd >= 0) ::dup2(out_fd, 1);
        if (!working_dir.empty() && ::chdir(working_dir.c_str()) != 0) ::_exit(126);
        ::execvp(pointers[0], pointers.data());
        ::_exit(127);
    }
    return pid;
}

} // namespace

CommandResult run_command(const std::vector<std::string>& argv, int timeout_ms) {
    CommandResult result;
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return result;
    // The parent must close its write end after the fork; while it stays open, the read below
    // cannot report end of file.
    const pid_t pid = spawn(argv, out[1], {});
    ::close(out[1]);
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        pollfd fds{out[0], POLLIN, 0};
        if (::poll(&fds, 1, remaining_ms(deadline)) <= 0) break;
        char buffer[4096];
        const ssize_t got = ::read(out[0], buffer, sizeof buffer);
        if (got <= 0) break;
        result.out.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(out[0]);
    // The extra 100 ms leaves time to collect the child when reading used up the deadline.
    const int status = test_support::reap_within(pid, remaining_ms(deadline) + 100);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

bool program_in_path(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    // With "/usr/bin:/bin" (13 characters) start goes 0, 9, 14: the last entry has no colon, so
    // end becomes 13 and the next start ends the loop.
    while (start <= dirs.size()) {
        const std::size_t end = std::min(dirs.find(':', start), dirs.size());
        const std::string candidate = dirs.substr(start, end - start) + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
}

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const std::string& working_dir) {
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return;
    pid_ = spawn(argv, out[1], working_dir);
    ::close(out[1]);
    out_fd_ = out[0];
}

ChildProcess::~ChildProcess() {
    // Stop before closing the read end, or a child still writing could get SIGPIPE ahead of its
    // SIGTERM.
    stop();
    if (out_fd_ >= 0) ::close(out_fd_);
}

std::string ChildProcess::read_line(int timeout_ms) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    // Bytes after the first line end wait in pending_ for the next call, as does a partial line on
    // timeout: "a\r\nb" returns "a" and keeps "b".
    while (pending_.find('\n') == std::string::npos && out_fd_ >= 0) {
        pollfd fds{out_fd_, POLLIN, 0};
        if (::poll(&fds, 1, remaining_ms(deadline)) <= 0) return {};
        char buffer[256];
        const ssize_t got = ::read(out_fd_, buffer, sizeof buffer);
        if (got <= 0) return {};
        pending_.append(buffer, static_cast<std::size_t>(got));
    }
    const std::size_t end = pending_.find('\n');
    if (end == std::string::npos) return {};
    std::string line = pending_.substr(0, end);
    pending_.erase(0, end + 1);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

bool ChildProcess::running() const {
    if (pid_ <= 0 || reaped_) return false;
    if (::waitpid(pid_, &wait_status_, WNOHANG) == 0) return true;
    reaped_ = true;
    return false;
}

int ChildProcess::stop() {
    // Once collected, the pid may belong to another process, so it must not be signalled again.
    if (pid_ <= 0 || reaped_) return wait_status_;
    ::kill(pid_, SIGTERM);
    wait_status_ = test_support::reap_within(pid_, 5000);
    reaped_ = true;
    return wait_status_;
}

namespace {

std::vector<std::string> sim_command(std::vector<std::string> extra_args) {
    std::vector<std::string> argv{SIM_PATH, "--port", "0"};
    argv.insert(argv.end(), extra_args.begin(), extra_args.end());
    return argv;
}

} // namespace

SimServer::SimServer(std::vector<std::string> extra_args)
    : process_(sim_command(std::move(extra_args))) {
    const std::string line = process_.read_line(10000);
    const std::string start = "listening on 127.0.0.1:";
    if (line.rfind(start, 0) != 0) {
        ADD_FAILURE() << "zentarium-sim did not say where it listens; it said: " << line;
        return;
    }
    // port_ stays 0 unless the prefix matched; atoi then reads the digits after it.
    port_ = std::atoi(line.c_str() + start.size());
}

} // namespace e2e
