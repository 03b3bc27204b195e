// One caller of the board: the telnet layer, the dialog and the board behind it.
//
// The server hands it the bytes that arrive and takes what is to be sent; a caller never
// touches a socket, so it can be driven byte by byte in tests. Every byte's answer is
// produced at once; the server bounds the backlog by not feeding more while much is unsent.
// The board's text is said straight into the line's buffer and made fit for the line (IAC
// doubled) when the output is read, in one pass over all that was said since, not at every key:
// the text of a key is a few words, and it seldom or never holds an IAC.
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
    std::string take_output() {
        escape_said();
        escaped_ = 0;
        return dialog_.take_output();
    }
    // The same bytes left in place, for a writer that sends them on the spot and then drops them.
    std::string_view output() {
        escape_said();
        return dialog_.output();
    }
    void clear_output() {
        dialog_.clear_output();
        escaped_ = 0;
    }
    // About as many bytes as the output holds (an IAC in the text not yet doubled counts once).
    std::size_t pending_output() const { return dialog_.output().size(); }
    // Goodbye was said: close once the output has gone.
    bool hung_up() const { return dialog_.hung_up(); }

  private:
    void open();
    // Makes the text said since the last time fit for the line.
    void escape_said();

    TelnetServer telnet_;
    // The dialog's output is the line's buffer: the telnet answers go into it too.
    Dialog dialog_;
    Board board_;
    // The line's buffer holds bytes as they go out up to here, and the board's text after it.
    std::size_t escaped_ = 0;
};

} // namespace sim
