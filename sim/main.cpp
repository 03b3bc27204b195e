// zentarium-sim: the stand-in BBS with the Zentarium door behind it.
#include "sim/options.h"
#include "sim/server.h"
#include "sim/universe.h"

#include <csignal>
#include <cstdio>

int main(int argc, char** argv) {
    const sim::ParseResult parsed = sim::parse_options(argc, argv);
    if (!parsed.ok) {
        std::fprintf(stderr, "zentarium-sim: %s\n%s", parsed.error.c_str(), sim::usage_text);
        return 2;
    }
    if (parsed.options.help) {
        std::fputs(sim::usage_text, stdout);
        return 0;
    }
    // run_stdio sends with write, which would raise SIGPIPE once the reader of standard output has
    // gone; with the signal ignored, the write fails and run_stdio returns 1.
    std::signal(SIGPIPE, SIG_IGN);
    // Made once and lent by reference, so it must outlive the serving call.
    const sim::Universe universe =
        sim::generate_universe(parsed.options.seed, parsed.options.sector_count);
    return parsed.options.stdio ? sim::run_stdio(parsed.options, universe)
                                : sim::run_server(parsed.options, universe);
}
