// zentarium-sim's input: what a caller types, telnet commands and all, into one caller of the
// board (the telnet layer, the dialog, the board and the game behind it). The first byte chooses
// telnet or a plain stdio caller. Besides the sanitizers' checks: with telnet, everything the
// board sends is well-formed telnet (IAC doubled in text, commands whole, no subnegotiation);
// beyond its opening it answers no more negotiations than it was sent, so no exchange can loop;
// and once it has said goodbye it says nothing more but such answers.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "fuzz/support/check.h"
#include "fuzz/support/harness_code.h"
#include "sim/caller.h"
#include "sim/telnet.h"
#include "sim/universe.h"

namespace {

namespace tn = sim::telnet;

// Smaller than the board's default, so a game (which copies the universe) starts quickly; the
// game plays the same on any size.
constexpr int sector_count = 200;
constexpr uint64_t seed = 1;

std::unique_ptr<sim::Universe> universe;
// One caller for each way of calling, made once: after every input it starts a new call, so each
// input meets a caller as fresh as a new one, and an input frees the game it made.
std::unique_ptr<sim::Caller> callers[2];

// Reads the board's bytes as a telnet client would, across the pieces they come in.
struct BoardStream {
    enum class State { data, iac, verb } state = State::data;
    int negotiations = 0;
    size_t text_bytes = 0;

    HARNESS_CODE void read(std::string_view wire) {
        for (size_t at = 0; at < wire.size(); ++at) {
            if (state == State::data) {
                // Text runs up to the next IAC.
                const size_t iac = wire.find(static_cast<char>(tn::iac), at);
                const size_t end = iac == std::string_view::npos ? wire.size() : iac;
                text_bytes += end - at;
                at = end;
                if (at == wire.size()) break;
                state = State::iac;
                continue;
            }
            const auto byte = static_cast<uint8_t>(wire[at]);
            switch (state) {
            case State::data: break; // taken above
            case State::iac:
                FUZZ_CHECK(byte == tn::iac || byte >= tn::will, "IAC doubled or a negotiation");
                if (byte == tn::iac) ++text_bytes;
                state = byte == tn::iac ? State::data : State::verb;
                break;
            case State::verb:
                ++negotiations;
                state = State::data;
                break;
            }
        }
    }
};

// Every request the caller could have made: an IAC in data followed by a verb, a loose count
// that is never less than the board's own.
HARNESS_CODE int requests_in(const uint8_t* bytes, size_t count) {
    int requests = 0;
    for (size_t i = 1; i < count; ++i)
        if (bytes[i - 1] == tn::iac && bytes[i] >= tn::will) ++requests;
    return requests;
}

// What the board sends is read in pieces of at most about this many bytes, as the server takes
// it: the same stream, read at fewer places.
constexpr size_t piece_bytes = 16 * 1024;

// Reads and drops what the caller has to send; returns how many bytes that was.
HARNESS_CALLS size_t take(sim::Caller& caller, BoardStream& board, bool telnet) {
    const std::string_view wire = caller.output();
    if (telnet) board.read(wire);
    const size_t taken = wire.size();
    caller.clear_output();
    return taken;
}

} // namespace

extern "C" HARNESS_CALLS int LLVMFuzzerInitialize(int*, char***) {
    universe = std::make_unique<sim::Universe>(sim::generate_universe(seed, sector_count));
    for (const bool telnet : {false, true})
        callers[telnet] = std::make_unique<sim::Caller>(*universe, seed, telnet);
    return 0;
}

extern "C" HARNESS_CALLS int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const bool telnet = data[0] & 1;
    const uint8_t* typed = data + 1;
    const size_t count = size - 1;

    sim::Caller& caller = *callers[telnet];
    BoardStream board;
    take(caller, board, telnet);
    const int opening = board.negotiations;

    // Up to goodbye, and the byte that says it.
    size_t at = 0;
    while (at < count && !caller.hung_up()) {
        caller.receive(typed[at++]);
        if (caller.pending_output() >= piece_bytes) take(caller, board, telnet);
    }
    take(caller, board, telnet);
    // After it, nothing (with telnet, nothing but answers to requests).
    const size_t text_at_goodbye = board.text_bytes;
    while (at < count) {
        caller.receive(typed[at++]);
        if (caller.pending_output() >= piece_bytes || at == count) {
            const size_t sent = take(caller, board, telnet);
            FUZZ_CHECK(telnet || sent == 0, "nothing after goodbye");
        }
    }
    if (telnet) {
        FUZZ_CHECK(board.text_bytes == text_at_goodbye, "no text after goodbye");
        FUZZ_CHECK(board.state == BoardStream::State::data, "no command left unfinished");
        FUZZ_CHECK(board.negotiations - opening <= requests_in(typed, count),
                   "no more answers than requests");
    }
    caller.restart(telnet);
    return 0;
}
