#include "sim/caller.h"

namespace sim {

Caller::Caller(const Universe& universe, std::uint64_t seed, bool telnet)
    : telnet_(telnet), board_(dialog_, universe, seed) {
    open();
}

void Caller::restart(bool telnet) {
    telnet_ = TelnetServer(telnet);
    dialog_.restart();
    board_.restart();
    wire_.clear();
    open();
}

void Caller::open() {
    wire_ += telnet_.opening();
    board_.welcome();
    collect();
}

void Caller::receive(unsigned char byte) {
    unsigned char data = 0;
    if (telnet_.decode(byte, data, wire_)) dialog_.feed(data);
    collect();
}

void Caller::collect() {
    if (dialog_.output().empty()) return;
    // Mostly nothing else waits to go and the text goes out as it is: then the text itself is the
    // output, and the dialog goes on in the emptied buffer instead of the text being copied.
    if (wire_.empty() && !telnet_.changes(dialog_.output())) {
        dialog_.hand_over_output(wire_);
        return;
    }
    telnet_.encode(dialog_.output(), wire_);
    dialog_.clear_output();
}

} // namespace sim
