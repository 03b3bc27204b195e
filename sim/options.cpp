/*
 * Turns the command line into a ParseResult, one argument at a time from left to right. An
 * argument is split at its equals sign, then handled as a flag, rejected as unknown, or given a
 * value that is checked and stored. The first error ends the parse with ok still false and the
 * options half filled, so ok must be tested before they are used. A repeated option keeps its last
 * value.
 */
#include "sim/options.h"

#include <charconv>
#include <cstring>
#include <string_view>

namespace sim {

const char* const usage_text =
    "usage: zentarium-sim [--port N] [--bind ADDR] [--seed S] [--sectors N] [--stdio]\n"
    "\n"
    "A small telnet BBS with the Zentarium door game behind it.\n"
    "  --port N     TCP port to listen on (default 2323; 0 takes a free port)\n"
    "  --bind ADDR  numeric address to listen on (default 127.0.0.1)\n"
    "  --seed S     seed of the universe, the ports and the computer's moods (default 1)\n"
    "  --sectors N  size of the universe, 1 to 1000 (default 1000): the N cells of the map\n"
    "               template nearest sector 1 (by hex distance, ties by row, then column)\n"
    "  --stdio      serve one caller on standard input and output instead of listening\n"
    "               (telnet when standard input is a socket, plain bytes otherwise)\n"
    "The first line on standard output is \"listening on ADDR:PORT\".\n";

namespace {

template <typename Number>
bool parse_number(std::string_view text, Number low, Number high, Number& out) {
    Number value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be the number: for 80x, from_chars stops at the x, short of the end. A
    // number too big for the type comes back as an error. On failure out keeps its old value.
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) return false;
    if (value < low || value > high) return false;
    out = value;
    return true;
}

} // namespace

ParseResult parse_options(int argc, const char* const* argv) {
    ParseResult result;
    SimOptions& options = result.options;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        std::string_view value;
        bool has_value = false;
        // Only arguments that begin with two dashes are split, so -h=1 stays whole and is reported
        // as unknown.
        if (const auto equals = arg.find('='); arg.starts_with("--") && equals != arg.npos) {
            value = arg.substr(equals + 1);
            arg = arg.substr(0, equals);
            has_value = true;
        }
        if (arg == "--stdio" || arg == "--help" || arg == "-h") {
            if (has_value) {
                result.error = std::string(arg) + " takes no value";
                return result;
            }
            (arg == "--stdio" ? options.stdio : options.help) = true;
            continue;
        }
        if (arg != "--port" && arg != "--bind" && arg != "--seed" && arg != "--sectors") {
            result.error = "unknown option " + std::string(argv[i]);
            return result;
        }
        if (!has_value) {
            if (i + 1 >= argc) {
                result.error = std::string(arg) + " needs a value";
                return result;
            }
            // Takes the next argument whatever it looks like: --bind --stdio makes --stdio the
            // address. Moving i on keeps the loop from reading it again as an option.
            value = argv[++i];
        }
        bool good = true;
        if (arg == "--port") good = parse_number(value, 0, 65535, options.port);
        // The type is named because 0 and UINT64_MAX differ in type, so Number could not be
        // deduced from them.
        if (arg == "--seed") good = parse_number<std::uint64_t>(value, 0, UINT64_MAX, options.seed);
        if (arg == "--sectors") good = parse_number(value, 1, 1000, options.sector_count);
        if (arg == "--bind") {
            good = !value.empty();
            options.bind_address = std::string(value);
        }
        if (!good) {
            result.error = "bad value for " + std::string(arg) + ": " + std::string(value);
            return result;
        }
    }
    result.ok = true;
    return result;
}

} // namespace sim
