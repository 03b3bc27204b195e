// The stand-in BBS's command line.
//
// zentarium-sim [--port N] [--bind ADDR] [--seed S] [--sectors N] [--stdio]
// Each option also takes the form --name=value. parse_options never prints or exits; main
// shows usage_text on stderr and ends with status 2 when it reports an error.
#pragma once

#include <cstdint>
#include <string>

namespace sim {

struct SimOptions {
    int port = 2323;
    std::string bind_address = "127.0.0.1";
    std::uint64_t seed = 1;
    int sector_count = 1000;
    bool stdio = false;
    bool help = false;
};

struct ParseResult {
    bool ok = false;
    SimOptions options;
    std::string error; // what was wrong, when !ok
};

ParseResult parse_options(int argc, const char* const* argv);
extern const char* const usage_text;

} // namespace sim
