// One caller of the board: the telnet layer, the dialog and the board behind it.
//
// The server hands it the bytes that arrive and takes what is to be sent; a caller never
// touches a socket, so it can be driven byte by byte in tests. Every byte's answer is
// produced at once; the server bounds the backlog by not feeding more while much is unsent.
#pragma once

#include "sim/board.h"
#include "sim/dialog.h"
#include "sim/telnet.h"
#include "sim/universe.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace sim {

class Caller {
  public:
    Caller(const Universe& universe, std::uint64_t seed, bool telnet);

    // Begins a new call, with telnet or without, as a Caller made afresh would: the opening
    // negotiation and the welcome are the output, and nothing of the call before is left. The
    // buffers keep their storage.
    void restart(bool telnet);

    void receive(unsigned char byte);
    // Bytes for the line, in order: negotiation answers and the board's text.
    std::string take_output() { return dialog_.take_output(); }
    // The same bytes left in place, for a writer that sends them on the spot and then drops them.
    std::string_view output() const { return dialog_.output(); }
    void clear_output() { dialog_.clear_output(); }
    std::size_t pending_output() const { return dialog_.output().size(); }
    // Goodbye was said: close once the output has gone.
    bool hung_up() const { return dialog_.hung_up(); }

  private:
    void open();

    TelnetServer telnet_;
    // The dialog's output is the line's buffer: the telnet answers go into it too.
    Dialog dialog_;
    Board board_;
};

} // namespace sim
