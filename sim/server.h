// The board's network side: one poll loop serving every caller, or a single caller on
// standard input and output.
//
// Each caller has its own game, built from a copy of the universe generated once at start.
// Input is read at most a block at a time and fed byte by byte only while less than a bound
// of output waits unsent, so a caller that floods the board without reading can make it
// neither grow without bound nor stall the others. A caller that drops is closed and
// forgotten; one that says goodbye is closed when its last bytes have gone.
#pragma once

#include "sim/options.h"
#include "sim/universe.h"

namespace sim {

// Listens, prints "listening on ADDR:PORT", serves until killed. Returns an exit status
// (1 when the address cannot be used).
int run_server(const SimOptions& options, const Universe& universe);
// Serves one caller on fds 0 and 1 until goodbye or end of input. Returns an exit status.
int run_stdio(const SimOptions& options, const Universe& universe);

} // namespace sim
