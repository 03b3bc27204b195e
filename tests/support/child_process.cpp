/*
 * Starts programs on pipes and either runs them to their end in one call or keeps them behind an
 * object. Both ways go through spawn, which sets up the child's three standard streams and hands
 * back the pid with our ends of the pipes, or -1 for whatever is not there. run_command then
 * serves all the pipes in one poll loop and reaps the child. ChildProcess reads line by line,
 * keeping the bytes after a line for the next call, and remembers when the child was reaped, since
 * its pid must not be waited for or signalled after that.
 */
#include "tests/support/child_process.h"

#include "tests/support/child_wait.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace test_support {

namespace {

// There is no destructor: spawn has to close each end or hand it on.
struct Pipe {
    int read = -1;
    int write = -1;
    bool open() {
        int fds[2];
        // The flag is set as the pipe is made, so no other spawn can slip in between. The copies
        // dup2 makes on 0, 1 and 2 do not carry it and stay open in the child.
        if (::pipe2(fds, O_CLOEXEC) != 0) return false;
        read = fds[0];
        write = fds[1];
        return true;
    }
};

// Resetting to -1 makes a second close harmless, and poll skips negative descriptors, so a closed
// stream can stay in its array.
void close_fd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// The child's ends of its pipes, and ours.
struct Spawned {
    pid_t pid = -1;
    int in = -1;  // we write its standard input
    int out = -1; // we read its standard output
    int err = -1; // we read its standard error
};

void add_output(posix_spawn_file_actions_t& actions, int target, Output how, const Pipe& pipe) {
    switch (how) {
    case Output::inherit: return;
    case Output::discard:
        posix_spawn_file_actions_addopen(&actions, target, "/dev/null", O_WRONLY, 0);
        return;
    case Output::capture: posix_spawn_file_actions_adddup2(&actions, pipe.write, target); return;
    case Output::merge:
        // Copies whatever descriptor 1 is at that moment, so the action for standard output must
        // have been added first.
        if (target == STDERR_FILENO) posix_spawn_file_actions_adddup2(&actions, 1, 2);
        return;
    }
}

Spawned spawn(const std::vector<std::string>& argv, const ChildOptions& options, bool with_input) {
    Spawned child;
    if (argv.empty()) return child;
    Pipe in, out, err;
    // Stops at the first pipe that cannot be made; those already open are closed further down.
    const bool pipes_open = (!with_input || in.open()) &&
                            (options.out != Output::capture || out.open()) &&
                            (options.err != Output::capture || err.open());
    if (pipes_open) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (with_input) {
            posix_spawn_file_actions_adddup2(&actions, in.read, STDIN_FILENO);
        } else {
            posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        }
        // The order matters: merge on standard error refers to the standard output set up just
        // before.
        add_output(actions, STDOUT_FILENO, options.out, out);
        add_output(actions, STDERR_FILENO, options.err, err);
        if (!options.working_dir.empty()) {
            posix_spawn_file_actions_addchdir_np(&actions, options.working_dir.c_str());
        }
        std::vector<char*> args;
        // The pointers borrow the strings in argv, which outlive the call.
        for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        pid_t pid = -1;
        if (::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) == 0) {
            child.pid = pid;
        }
        posix_spawn_file_actions_destroy(&actions);
    }
    // Our copies of the child's ends must go. While we held out.write, reading the output would
    // never reach its end, and while we held in.read, a write to a child that has gone would not
    // fail.
    close_fd(in.read);
    close_fd(out.write);
    close_fd(err.write);
    if (child.pid <= 0) {
        close_fd(in.write);
        close_fd(out.read);
        close_fd(err.read);
        return child;
    }
    child.in = in.write;
    child.out = out.read;
    child.err = err.read;
    return child;
}

// A write to a pipe whose reader has gone fails with EPIPE instead of killing the test by SIGPIPE.
ssize_t write_without_sigpipe(int fd, const char* bytes, std::size_t count) {
    sigset_t pipe_signal, kept;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    // Blocked for this thread only, so a SIGPIPE raised by the write stays pending instead of
    // being delivered.
    pthread_sigmask(SIG_BLOCK, &pipe_signal, &kept);
    const ssize_t written = ::write(fd, bytes, count);
    const int error = errno;
    if (written < 0 && error == EPIPE) {
        const timespec no_wait{};
        // Takes the pending signal without waiting. Left there, it would be delivered as soon as
        // the old mask is back.
        sigtimedwait(&pipe_signal, nullptr, &no_wait);
    }
    pthread_sigmask(SIG_SETMASK, &kept, nullptr);
    // The caller tells a full pipe from a broken one by errno, which the calls since the write may
    // have changed.
    errno = error;
    return written;
}

} // namespace

CommandResult run_command(const std::vector<std::string>& argv, int timeout_ms,
                          const ChildOptions& options, const std::string& input) {
    CommandResult result;
    Spawned child = spawn(argv, options, !input.empty());
    if (child.pid <= 0) return result;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    // A blocking write of a long input could hang both sides: the child waiting for us to read its
    // output, and we waiting for it to read its input.
    if (child.in >= 0) ::fcntl(child.in, F_SETFL, O_NONBLOCK);
    std::size_t written = 0;
    while ((child.out >= 0 || child.err >= 0 || child.in >= 0) && remaining_ms(deadline) > 0) {
        pollfd fds[3] = {{child.out, POLLIN, 0}, {child.err, POLLIN, 0}, {child.in, POLLOUT, 0}};
        if (::poll(fds, 3, remaining_ms(deadline)) <= 0) break;
        char buffer[4096];
        for (int i = 0; i < 2; ++i) {
            // A hang-up is handled by reading too: that yields the bytes still in the pipe first,
            // and 0 only at the end.
            if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
            int& fd = i == 0 ? child.out : child.err;
            const ssize_t got = ::read(fd, buffer, sizeof buffer);
            if (got <= 0) {
                close_fd(fd);
            } else {
                (i == 0 ? result.out : result.err).append(buffer, std::size_t(got));
            }
        }
        if (child.in >= 0 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP)) != 0) {
            const ssize_t n =
                write_without_sigpipe(child.in, input.data() + written, input.size() - written);
            if (n > 0) written += std::size_t(n);
            // A full pipe (EAGAIN) is tried again on a later round. If it took 65536 of 100000
            // bytes, the next write starts at offset 65536. Closing after the last byte gives the
            // child its end of input.
            if ((n < 0 && errno != EAGAIN) || written == input.size()) close_fd(child.in);
        }
    }
    close_fd(child.in);
    close_fd(child.out);
    close_fd(child.err);
    // A child may close its output a little before it exits, so it gets 100 ms beyond what is left
    // of the deadline.
    const int status = reap_within(child.pid, remaining_ms(deadline) + 100, &result.timed_out);
    // An exit with 3 gives 3; an end by a signal gives -1, as a timeout does.
    result.status = !result.timed_out && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

ProgramRun run_program(const std::vector<std::string>& argv, const std::string& working_dir,
                       const std::string& stdin_text, int timeout_ms) {
    const ChildOptions options{working_dir, Output::capture, Output::capture};
    return run_command(argv, timeout_ms, options, stdin_text);
}

bool program_in_path(const std::string& name) {
    const char* path = std::getenv("PATH");
    const std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= dirs.size()) {
        // The last entry has no colon after it, so npos is cut to the length. With "/usr/bin:/bin"
        // the entries are 0 to 8 and 9 to 13, and start = 14 ends the loop.
        const std::size_t end = std::min(dirs.find(':', start), dirs.size());
        const std::string candidate = dirs.substr(start, end - start) + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
}

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const ChildOptions& options) {
    const Spawned child = spawn(argv, options, false);
    pid_ = child.pid;
    out_.fd = child.out;
    err_.fd = child.err;
}

ChildProcess::~ChildProcess() {
    // Stopped before its pipes are closed, so it can still write while it is ending.
    stop();
    close_fd(out_.fd);
    close_fd(err_.fd);
}

std::string ChildProcess::read_line(int timeout_ms, bool keep_line_end) {
    return read_line_from(out_, timeout_ms, keep_line_end);
}

std::string ChildProcess::read_error_line(int timeout_ms) {
    return read_line_from(err_, timeout_ms, false);
}

std::string ChildProcess::read_line_from(Stream& stream, int timeout_ms, bool keep_line_end) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    while (stream.pending.find('\n') == std::string::npos && stream.fd >= 0) {
        pollfd fds{stream.fd, POLLIN, 0};
        // A part of a line that has arrived stays in pending, so a later call can finish it.
        if (::poll(&fds, 1, remaining_ms(deadline)) <= 0) return {};
        char buffer[256];
        const ssize_t got = ::read(stream.fd, buffer, sizeof buffer);
        if (got <= 0) return {};
        stream.pending.append(buffer, std::size_t(got));
    }
    const std::size_t end = stream.pending.find('\n');
    if (end == std::string::npos) return {};
    // From "ab\r\ncd" this gives "ab", or "ab\r\n" when the end is kept, and leaves "cd" pending.
    std::string line = stream.pending.substr(0, keep_line_end ? end + 1 : end);
    stream.pending.erase(0, end + 1);
    if (!keep_line_end && !line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

bool ChildProcess::running() const {
    if (pid_ <= 0 || reaped_) return false;
    // 0 means still running. Any other result ends the waiting for good, with the status kept for
    // wait_exit and stop.
    if (::waitpid(pid_, &wait_status_, WNOHANG) == 0) return true;
    reaped_ = true;
    return false;
}

std::optional<int> ChildProcess::wait_exit(int timeout_ms) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    while (running()) {
        if (remaining_ms(deadline) == 0) return std::nullopt;
        ::usleep(2000);
    }
    // A child that never started has no status to give.
    if (pid_ <= 0) return std::nullopt;
    return wait_status_;
}

int ChildProcess::stop(int timeout_ms) {
    // running() reaps a child that ended by itself, so its own status is returned and no signal is
    // sent.
    if (pid_ <= 0 || !running()) return wait_status_;
    ::kill(pid_, SIGTERM);
    wait_status_ = reap_within(pid_, timeout_ms);
    reaped_ = true;
    return wait_status_;
}

} // namespace test_support
