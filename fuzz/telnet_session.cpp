// The telnet session between the built-in modem and TCP, driven through its public face only
// (bytes from the far end in, data out; bytes from the program in, bytes for the network out),
// with the far end's bytes cut at points the input chooses. The first byte picks the far end:
//
//  0  hostile: any bytes. How they are cut never changes the data; the data never outgrows what
//     came; what the session sends back is bounded by what it was sent; a session that never
//     began telnet passed everything (but a lone IAC it still holds).
//  1  well-behaved: binary both ways, the input's bytes as data (IAC doubled) among harmless
//     commands and subnegotiations of options never agreed. The data comes out exactly (IAC IAC
//     is one 255), nothing of a command with it; and what the program sends goes out exactly,
//     IAC doubled.
//  2  acknowledging: after a burst of the input's requests the far end answers every command
//     it receives, as some misbehaving far ends do; the exchange must come to rest, and what we
//     send meanwhile stays small.
//
// Everything goes through Wire below, so a change of the session's interface is one place here.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz/support/check.h"
#include "fuzz/support/harness_code.h"
#include "fuzz/support/splits.h"
#include "platform/lines/telnet_session.h"

namespace {

constexpr uint8_t IAC = 255, DONT = 254, DO = 253, WONT = 252, WILL = 251, SB = 250, GA = 249,
                  NOP = 241, SE = 240;
constexpr uint8_t BINARY = 0, ECHO = 1, SGA = 3, TTYPE = 24, NAWS = 31;

// One session and what it gave: the data for the program and the bytes for the network. The
// wires live from input to input and keep the room of what they collect; each input gets a fresh
// session (open), which it ends (close), so it frees what it allocated.
struct Wire {
    std::string to_far;
    pc::ByteQueue data;
    std::optional<pc::TelnetSession> session;

    HARNESS_CODE pc::TelnetSession& open() {
        to_far.clear();
        data.clear();
        return session.emplace([this](const uint8_t* bytes, size_t count) HARNESS_CODE {
            to_far.append(reinterpret_cast<const char*>(bytes), count);
        });
    }
    HARNESS_CODE void close() { session.reset(); }

    HARNESS_CALLS void from_far(const char* bytes, size_t count) {
        session->from_network(reinterpret_cast<const uint8_t*>(bytes), count, data);
    }
    HARNESS_CODE void from_far(std::string_view bytes) { from_far(bytes.data(), bytes.size()); }
    HARNESS_CALLS void from_program(std::string_view bytes) {
        session->to_network(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    }
    HARNESS_CODE std::string_view data_text() const {
        return {reinterpret_cast<const char*>(data.unread().data()), data.size()};
    }
    HARNESS_CODE std::string_view sent_since(size_t at) const {
        return std::string_view(to_far).substr(at);
    }
};

Wire wires[2];
// What a far end says, built for each input in room kept from input to input.
std::string far_text;
std::string reply_text;

// The far end's bytes, cut into reads as the splits say.
HARNESS_CODE void deliver(Wire& wire, std::string_view bytes, fuzz::Splits& splits) {
    for (size_t at = 0; at < bytes.size();) {
        const size_t n = splits.piece(bytes.size() - at);
        wire.from_far(bytes.data() + at, n);
        at += n;
    }
}

// Whether sent is bytes with every IAC doubled.
HARNESS_CODE bool is_doubled_iac(std::string_view sent, std::string_view bytes) {
    size_t at = 0;
    for (const char ch : bytes) {
        if (at >= sent.size() || sent[at++] != ch) return false;
        if (uint8_t(ch) == IAC && (at >= sent.size() || sent[at++] != ch)) return false;
    }
    return at == sent.size();
}

HARNESS_CALLS void hostile(std::string_view far, fuzz::Splits& splits) {
    Wire& cut = wires[0];
    Wire& whole = wires[1];
    cut.open();
    whole.open();
    deliver(cut, far, splits);
    whole.from_far(far);
    FUZZ_CHECK(cut.data_text() == whole.data_text(), "the cut between reads changes no data");
    FUZZ_CHECK(cut.data.size() <= far.size(), "no data is made up");
    FUZZ_CHECK(cut.to_far.size() <= 64 + 4 * far.size(), "answers are bounded by the questions");
    if (!cut.session->speaks_telnet()) {
        const bool held = cut.session->holds_a_byte();
        FUZZ_CHECK(!held || uint8_t(far.back()) == IAC, "only a last lone IAC is held");
        FUZZ_CHECK(cut.data_text() == far.substr(0, far.size() - (held ? 1 : 0)),
                   "a raw far end's bytes all pass");
    }
    const size_t before = cut.to_far.size();
    cut.from_program(far);
    FUZZ_CHECK(cut.to_far.size() - before <= 2 * far.size(), "the program's bytes, escaped");
    whole.close();
    cut.close();
}

// Commands a well-behaved far end may mix into its data, none of which is data.
const std::string harmless[] = {
    {char(IAC), char(NOP)},
    {char(IAC), char(GA)},
    {char(IAC), char(WILL), char(SGA)},
    {char(IAC), char(DO), char(SGA)},
    {char(IAC), char(WILL), char(ECHO)},
    {char(IAC), char(DO), char(TTYPE)},
    {char(IAC), char(SB), char(TTYPE), 1, char(IAC), char(SE)},
    {char(IAC), char(DO), char(NAWS)},
    {char(IAC), char(WILL), char(99)},
    {char(IAC), char(DO), char(99)},
    {char(IAC), char(SB), char(99), 'x', char(IAC), char(IAC), 'y', char(IAC), char(SE)},
};

HARNESS_CALLS void well_behaved(std::string_view payload, fuzz::Splits& splits) {
    std::string& far = far_text;
    far = {char(IAC), char(WILL), char(BINARY), char(IAC), char(DO), char(BINARY)};
    for (const char ch : payload) {
        if (splits.below(8) == 0)
            far += harmless[splits.below(sizeof harmless / sizeof harmless[0])];
        far.push_back(ch);
        if (uint8_t(ch) == IAC) far.push_back(ch);
    }
    Wire& wire = wires[0];
    wire.open();
    deliver(wire, far, splits);
    FUZZ_CHECK(wire.session->speaks_telnet(), "a far end that negotiates speaks telnet");
    FUZZ_CHECK(wire.data_text() == payload, "the data exactly, IAC IAC as one 255");
    const size_t before = wire.to_far.size();
    wire.from_program(payload);
    FUZZ_CHECK(is_doubled_iac(wire.sent_since(before), payload), "binary out, IAC doubled");
    wire.close();
}

// The far end's acknowledgement of every negotiation in what we sent, in reply (emptied first;
// its room is kept from round to round).
HARNESS_CODE void acknowledgements(std::string_view sent, std::string& reply) {
    // An acknowledgement is as long as what it answers: room for all of them first, then bytes.
    reply.resize(sent.size());
    size_t length = 0;
    for (size_t i = 0; i + 1 < sent.size(); ++i) {
        if (uint8_t(sent[i]) != IAC) continue;
        const uint8_t command = uint8_t(sent[i + 1]);
        if (command == IAC) {
            ++i;
            continue;
        }
        if (command >= WILL && command <= DONT && i + 2 < sent.size()) {
            static constexpr uint8_t answer[] = {DO, DONT, WILL, WONT}; // to WILL, WONT, DO, DONT
            reply[length++] = char(IAC);
            reply[length++] = char(answer[command - WILL]);
            reply[length++] = sent[i + 2];
            i += 2;
        }
    }
    reply.resize(length);
}

HARNESS_CODE void acknowledging(std::string_view payload, fuzz::Splits& splits) {
    static constexpr uint8_t options[] = {BINARY, ECHO, SGA, TTYPE, NAWS, 99};
    std::string& burst = far_text;
    burst.resize(3 + 3 * payload.size());
    burst[0] = char(IAC);
    burst[1] = char(WILL);
    burst[2] = char(ECHO);
    for (size_t i = 0; i < payload.size(); ++i) {
        const uint8_t b = uint8_t(payload[i]);
        burst[3 + 3 * i] = char(IAC);
        burst[4 + 3 * i] = char(WILL + (b & 3));
        burst[5 + 3 * i] = char(options[(b >> 2) % sizeof options]);
    }
    Wire& wire = wires[0];
    wire.open();
    deliver(wire, burst, splits);
    const size_t after_burst = wire.to_far.size();
    size_t answered = 0;
    bool at_rest = false;
    for (int round = 0; round < 100 && !at_rest; ++round) {
        acknowledgements(wire.sent_since(answered), reply_text);
        answered = wire.to_far.size();
        at_rest = reply_text.empty();
        deliver(wire, reply_text, splits);
    }
    FUZZ_CHECK(at_rest, "an exchange with a far end that acknowledges everything comes to rest");
    FUZZ_CHECK(wire.to_far.size() - after_burst < 2000, "and sends little meanwhile");
    wire.close();
}

} // namespace

extern "C" HARNESS_CODE int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    fuzz::Splits splits(data[1]);
    const std::string_view rest(reinterpret_cast<const char*>(data + 2), size - 2);
    switch (data[0] % 3) {
    case 0: hostile(rest, splits); break;
    case 1: well_behaved(rest, splits); break;
    case 2: acknowledging(rest, splits); break;
    }
    return 0;
}
