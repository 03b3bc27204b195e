// Other programs run by the tests and benches: short commands whose output is wanted (tmux, stty,
// the stand-in BBS on standard input), and programs that run for the length of a test (the
// stand-in BBS on a port, socat's pty pair).
//
// Every child is started by posix_spawnp (no shell, argv[0] looked up in PATH), with its standard
// input on /dev/null unless the caller gives it text, and every pipe is close-on-exec, so a
// daemon a child starts (a tmux server) keeps none of them open. Every wait has a deadline, and a
// child that outlives it is killed. A ChildProcess ends and reaps its child in its destructor
// (SIGTERM, then SIGKILL), so a test that ends early, by a failed assertion or a skip, leaves
// nothing running.
#pragma once

#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace test_support {

// Where a child's standard output or error goes.
enum class Output {
    inherit, // the test's own stream
    discard, // /dev/null
    capture, // a pipe the test reads
    merge,   // standard error only: wherever standard output goes (2>&1)
};

struct ChildOptions {
    std::string working_dir; // the test's own when empty
    Output out = Output::capture;
    Output err = Output::inherit;
};

struct CommandResult {
    int status = -1;        // exit status, or -1 when it did not end normally in time
    bool timed_out = false; // it had to be killed at the deadline
    std::string out;        // standard output when captured (with standard error when merged)
    std::string err;        // standard error when captured
};

// Runs argv and waits for it, at most timeout_ms (then it is killed); `input` goes to its standard
// input, which is then closed.
CommandResult run_command(const std::vector<std::string>& argv, int timeout_ms = 10000,
                          const ChildOptions& options = {}, const std::string& input = {});

// A program of the project run to its end in working_dir, standard output and error both taken.
using ProgramRun = CommandResult;
ProgramRun run_program(const std::vector<std::string>& argv, const std::string& working_dir = {},
                       const std::string& stdin_text = {}, int timeout_ms = 20000);

// True when argv[0] can be found in PATH.
bool program_in_path(const std::string& name);

// A program running for the length of a test.
class ChildProcess {
  public:
    explicit ChildProcess(const std::vector<std::string>& argv, const ChildOptions& options = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }

    // The next line of its captured standard output (or error), without the line end (CR LF or
    // LF) unless it is kept; "" when none came in time.
    std::string read_line(int timeout_ms, bool keep_line_end = false);
    std::string read_error_line(int timeout_ms);

    bool running() const;
    // The wait status once it has ended within timeout_ms; nothing while it still runs.
    std::optional<int> wait_exit(int timeout_ms);
    // SIGTERM, then SIGKILL if it does not end within timeout_ms. Returns the wait status.
    int stop(int timeout_ms = 5000);

  private:
    struct Stream {
        int fd = -1;
        std::string pending;
    };
    std::string read_line_from(Stream& stream, int timeout_ms, bool keep_line_end);

    pid_t pid_ = -1;
    Stream out_;
    Stream err_;
    mutable bool reaped_ = false;
    mutable int wait_status_ = 0;
};

} // namespace test_support
