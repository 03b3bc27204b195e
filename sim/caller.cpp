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
    open();
}

void Caller::open() {
    Text& wire = dialog_.line_buffer();
    telnet_.opening(wire);
    escaped_ = wire.size();
    board_.welcome();
}

void Caller::escape_said() {
    Text& wire = dialog_.line_buffer();
    if (escaped_ == wire.size()) return;
    telnet_.encode_in_place(wire, escaped_);
    escaped_ = wire.size();
}

// The board says its text straight into the line's buffer; a telnet answer goes after it, so the
// text before an answer is escaped first (answers are rare: a byte that ends a negotiation).
void Caller::receive(unsigned char byte) {
    Text& wire = dialog_.line_buffer();
    const bool answering = telnet_.answers_next();
    if (answering) escape_said();
    const int data = telnet_.decode(byte, wire);
    if (answering) escaped_ = wire.size(); // the answer goes out as it is
    if (data == TelnetServer::no_data) return;
    dialog_.feed(static_cast<unsigned char>(data));
}

} // namespace sim
