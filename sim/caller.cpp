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
    wire += telnet_.opening();
    const std::size_t said = wire.size();
    board_.welcome();
    telnet_.encode_in_place(wire, said);
}

// The board says its text straight into the line's buffer, after the telnet answers before it;
// only what it said is escaped.
void Caller::receive(unsigned char byte) {
    Text& wire = dialog_.line_buffer();
    const int data = telnet_.decode(byte, wire);
    if (data == TelnetServer::no_data) return;
    const std::size_t said = wire.size();
    dialog_.feed(static_cast<unsigned char>(data));
    if (wire.size() > said) telnet_.encode_in_place(wire, said);
}

} // namespace sim
