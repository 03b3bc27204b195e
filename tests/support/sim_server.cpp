/*
 * Starts the sim as a child process, learns its port from the first line it prints, and can tell
 * at the end whether it stayed up until it was stopped.
 */
#include "tests/support/sim_server.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <sys/wait.h>

namespace test_support {

namespace {

constexpr int start_limit_ms = 10000;

std::vector<std::string> sim_command(std::vector<std::string> extra_args) {
    std::vector<std::string> argv{sim_program(), "--port", "0"};
    argv.insert(argv.end(), extra_args.begin(), extra_args.end());
    return argv;
}

} // namespace

std::string sim_program() {
    return SIM_PATH;
}

SimServer::SimServer(std::vector<std::string> extra_args)
    : process_(sim_command(std::move(extra_args))) {
    listening_line_ = process_.read_line(start_limit_ms, true);
    const std::string start = "listening on 127.0.0.1:";
    // rfind with position 0 is a test for the prefix. On a mismatch the failure is recorded and
    // port_ stays 0.
    if (listening_line_.rfind(start, 0) != 0) {
        ADD_FAILURE() << "zentarium-sim did not say where it listens; it said: " << listening_line_;
        return;
    }
    port_ = std::atoi(listening_line_.c_str() + start.size());
}

bool SimServer::stop_and_check_alive() {
    // This must be asked before stop(), which ends the process. A sim that exits by itself, even
    // with status 0, gives false.
    const bool alive = process_.running();
    const int status = process_.stop();
    return alive && WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM;
}

} // namespace test_support
