/*
 * Runs a program with its three standard streams on pipes and gathers what it writes. After the
 * fork one poll loop both feeds the input and drains the two outputs, so the child cannot stall on
 * a full output pipe while the parent is busy writing to it. The loop ends when both outputs are
 * closed or the deadline passes, and what is left of the same deadline bounds the reaping.
 */
#include "tests/support/run_program.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include "tests/support/child_wait.h"

namespace test_support {

namespace {

struct Pipe {
    int read_fd = -1;
    int write_fd = -1;
    bool open() {
        int fds[2];
        // O_CLOEXEC keeps these descriptors out of the program started; the copies dup2 makes do
        // not carry the flag. A child that kept a write end of its own input would never see that
        // input end.
        if (::pipe2(fds, O_CLOEXEC) != 0) return false;
        read_fd = fds[0];
        write_fd = fds[1];
        return true;
    }
    void close_both() {
        if (read_fd >= 0) ::close(read_fd);
        if (write_fd >= 0) ::close(write_fd);
        read_fd = write_fd = -1;
    }
};

// The -1 makes a second close do nothing and makes poll skip the entry.
void close_fd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

} // namespace

ProgramRun run_program(const std::vector<std::string>& argv, const std::string& working_dir,
                       const std::string& stdin_text, int timeout_ms) {
    ProgramRun run;
    Pipe in, out, err;
    if (!in.open() || !out.open() || !err.open()) {
        in.close_both(), out.close_both(), err.close_both();
        return run;
    }
    // execvp wants writable char pointers, so the arguments are copied. The pointers are taken
    // once the copies are complete, and before the fork, so the child need not allocate.
    std::vector<std::string> copies = argv;
    std::vector<char*> pointers;
    for (std::string& arg : copies) pointers.push_back(arg.data());
    pointers.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(in.read_fd, 0);
        ::dup2(out.write_fd, 1);
        ::dup2(err.write_fd, 2);
        // A folder that cannot be entered shows as status 126, a program that cannot be started as
        // 127.
        if (!working_dir.empty() && ::chdir(working_dir.c_str()) != 0) ::_exit(126);
        ::execvp(pointers[0], pointers.data());
        ::_exit(127);
    }
    // While the parent held a write end of the outputs, its reads would never meet the end of
    // file.
    close_fd(in.read_fd);
    close_fd(out.write_fd);
    close_fd(err.write_fd);
    if (pid < 0) {
        in.close_both(), out.close_both(), err.close_both();
        return run;
    }
    // A child that stops reading its input must not kill the test with SIGPIPE.
    struct sigaction ignore {
    }, old{};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, &old);
    ::fcntl(in.write_fd, F_SETFL, O_NONBLOCK);

    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    size_t written = 0;
    if (stdin_text.empty()) close_fd(in.write_fd);
    while ((out.read_fd >= 0 || err.read_fd >= 0) && remaining_ms(deadline) > 0) {
        pollfd fds[3] = {
            {out.read_fd, POLLIN, 0}, {err.read_fd, POLLIN, 0}, {in.write_fd, POLLOUT, 0}};
        if (::poll(fds, 3, remaining_ms(deadline)) <= 0) break;
        for (int k = 0; k < 2; ++k) {
            if (fds[k].revents == 0) continue;
            int& fd = k == 0 ? out.read_fd : err.read_fd;
            char buffer[65536];
            const ssize_t got = ::read(fd, buffer, sizeof buffer);
            // A hang-up also sets revents; the read then gives 0 once the pipe is empty, and the
            // stream is closed.
            if (got <= 0) {
                close_fd(fd);
            } else {
                (k == 0 ? run.out : run.err).append(buffer, size_t(got));
            }
        }
        if (fds[2].revents != 0) {
            const ssize_t put =
                ::write(in.write_fd, stdin_text.data() + written, stdin_text.size() - written);
            if (put > 0) written += size_t(put);
            // Closing after the last byte gives the child its end of input; a failed write drops
            // the rest of the text.
            if (put <= 0 || written == stdin_text.size()) close_fd(in.write_fd);
        }
    }
    close_fd(in.write_fd);
    close_fd(out.read_fd);
    close_fd(err.read_fd);
    ::sigaction(SIGPIPE, &old, nullptr);
    const int status = reap_within(pid, remaining_ms(deadline) + 100, &run.timed_out);
    run.status = !run.timed_out && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

} // namespace test_support
