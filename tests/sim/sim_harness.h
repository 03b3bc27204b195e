// Test harness for the stand-in BBS: the program run on standard input or on a port (the shared
// SimServer of tests/support), and callers that talk to it over loopback sockets.
//
// Every wait is bounded: reads poll with a deadline, and a text that does not arrive in time
// fails the test and returns what did arrive, so a broken sim never hangs the suite.
#pragma once

#include "tests/support/sim_server.h"

#include <string>
#include <string_view>
#include <vector>

namespace simtest {

using test_support::sim_program;
using test_support::SimServer;

struct RunResult {
    int status = -1; // exit status, or -1 when it did not end normally
    std::string out;
    std::string err;
};

// Runs the program with `args`, `input` on its standard input, and waits for it to end.
RunResult run_sim(const std::vector<std::string>& args, const std::string& input);

// A telnet caller that never answers negotiation: the sim must cope with that.
class TestCaller {
  public:
    explicit TestCaller(int port);
    ~TestCaller();
    TestCaller(const TestCaller&) = delete;
    TestCaller& operator=(const TestCaller&) = delete;

    void send(std::string_view bytes);
    // Waits for `text` in the data received (telnet commands taken out). Returns the data up
    // to and including it and keeps the rest for the next read; fails the test on timeout.
    std::string read_until(std::string_view text, int timeout_ms = 5000);
    // Everything that arrives within `quiet_ms` of silence (for checking nothing more comes).
    std::string read_for(int quiet_ms);
    // True when the sim closes the connection within the time.
    bool closed_within(int timeout_ms);
    // Drops the connection at once, with a reset.
    void drop();

    const std::string& commands() const { return commands_; }     // telnet commands received
    const std::string& transcript() const { return transcript_; } // all data received
    int fd() const { return fd_; }

  private:
    bool pump(int timeout_ms); // reads what is there; false on timeout or end
    void take(unsigned char byte);

    int fd_ = -1;
    bool ended_ = false;
    std::string data_;
    std::string transcript_;
    std::string commands_;
    int telnet_state_ = 0;
};

// Takes the caller from the board's menu to the command prompt after the first sector display;
// returns the text from Z on.
std::string enter_game(TestCaller& caller, bool menu_already_read = false);

// The lines of a text (split at CR LF).
std::vector<std::string> lines_of(const std::string& text);
// The first line that begins with `start`, or "" when none.
std::string line_starting(const std::string& text, std::string_view start);
// The numbers on the "Warps lead to " line of a text.
std::vector<int> warps_in(const std::string& text);
// True when every line end is CR LF: no LF without CR before it, no CR without LF after it.
bool line_ends_are_crlf(const std::string& text);

} // namespace simtest
