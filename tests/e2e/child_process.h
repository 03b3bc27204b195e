// Child processes for the end-to-end tests: short commands whose output is wanted (tmux), and
// a long-running program (zentarium-sim) whose first line is read and that is stopped at the
// end of the test.
//
// Every wait has a deadline; a child that outlives it is killed, so no test can hang on one.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace e2e {

struct CommandResult {
    int status = -1; // exit status, or -1 when it did not end normally in time
    std::string out; // standard output (standard error goes to the test's own)
};

// Runs argv[0] (looked up in PATH) with the arguments, no shell, and waits for it.
CommandResult run_command(const std::vector<std::string>& argv, int timeout_ms = 10000);

// True when argv[0] can be found in PATH.
bool program_in_path(const std::string& name);

// A program running for the length of a test.
class ChildProcess {
  public:
    ChildProcess(const std::vector<std::string>& argv, const std::string& working_dir = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // The next line of its standard output, without the line end; "" when none came in time.
    std::string read_line(int timeout_ms);
    bool running() const;
    // SIGTERM, then SIGKILL if it does not end in time. Returns the wait status.
    int stop();
    pid_t pid() const { return pid_; }

  private:
    pid_t pid_ = -1;
    int out_fd_ = -1;
    std::string pending_;
    mutable bool reaped_ = false;
    mutable int wait_status_ = 0;
};

// zentarium-sim on a free loopback port.
class SimServer {
  public:
    explicit SimServer(std::vector<std::string> extra_args = {});
    int port() const { return port_; }
    bool running() const { return process_.running(); }

  private:
    ChildProcess process_;
    int port_ = 0;
};

} // namespace e2e
