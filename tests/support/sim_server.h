// The stand-in BBS (zentarium-sim) listening on a free port of 127.0.0.1 for the length of a test:
// started with `--port 0` and the test's arguments, it says where it listens on its first line,
// and it is ended and reaped when the test ends, however it ends.
#pragma once

#include "tests/support/child_process.h"

#include <string>
#include <vector>

namespace test_support {

// The stand-in BBS of this build.
std::string sim_program();

class SimServer {
  public:
    explicit SimServer(std::vector<std::string> extra_args = {});

    int port() const { return port_; }
    const std::string& listening_line() const { return listening_line_; }
    bool running() const { return process_.running(); }
    // Ends the sim; true when it was still running and ended by that SIGTERM, so nothing a caller
    // did has ended it.
    bool stop_and_check_alive();

  private:
    ChildProcess process_;
    std::string listening_line_;
    int port_ = 0;
};

} // namespace test_support
