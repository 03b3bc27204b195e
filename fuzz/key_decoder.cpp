// The terminal key decoder, fed what the user's terminal sends: keys, escape sequences, UTF-8 and
// SGR (and X10) mouse reports, in pieces with time passing between them. Besides the sanitizers'
// checks: every mouse report lies on the 80 x 25 screen with only the PC's three buttons, every
// shift state has only Shift, Ctrl and Alt; how the bytes are cut into reads never changes what
// they mean while no time passes; and once every delay has run out nothing is held.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/support/check.h"
#include "fuzz/support/splits.h"
#include "platform/terminal/key_decoder.h"

namespace {

using pc::InputEvent;
using pc::KeyDecoder;

constexpr int64_t ms = 1'000'000;
constexpr int64_t gaps_ns[] = {0, 0, 1 * ms, 10 * ms, 30 * ms, 150 * ms};
constexpr uint8_t shift_bits = 0x02 | 0x04 | 0x08;

void check_events(const std::vector<InputEvent>& events) {
    for (const InputEvent& e : events) {
        FUZZ_CHECK((e.shift & ~shift_bits) == 0, "only Shift, Ctrl and Alt");
        if (e.kind != InputEvent::Kind::mouse) continue;
        FUZZ_CHECK(e.col >= 0 && e.col < 80 && e.row >= 0 && e.row < 25, "on the screen");
        FUZZ_CHECK((e.buttons & ~7u) == 0, "left, right and middle only");
    }
}

// Everything resolved: a moment after every delay has passed.
void settle(KeyDecoder& decoder, int64_t now, std::vector<InputEvent>& out) {
    decoder.flush(now + KeyDecoder::sequence_delay_ns, out);
    FUZZ_CHECK(decoder.flush_due_ns() == KeyDecoder::never, "nothing held after the delays");
}

// The events of each way of feeding, kept from input to input for their storage only: each
// input clears them before it starts.
std::vector<InputEvent> events;
std::vector<InputEvent> from_whole;
std::vector<InputEvent> from_single;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    fuzz::Splits splits(data[0]);
    const uint8_t* bytes = data + 1;
    const size_t count = size - 1;

    // As a terminal delivers them: pieces, with pauses, flushed when the decoder says.
    {
        KeyDecoder decoder;
        events.clear();
        int64_t now = 0;
        for (size_t at = 0; at < count;) {
            const size_t n = splits.piece(count - at, 16);
            decoder.feed(bytes + at, n, now, events);
            at += n;
            now += gaps_ns[splits.below(sizeof gaps_ns / sizeof gaps_ns[0])];
            if (decoder.flush_due_ns() <= now) decoder.flush(now, events);
        }
        settle(decoder, now, events);
        check_events(events);
    }

    // All at once and one byte at a time, at the same instant: the same events.
    KeyDecoder whole;
    KeyDecoder single;
    from_whole.clear();
    from_single.clear();
    whole.feed(bytes, count, 0, from_whole);
    for (size_t i = 0; i < count; ++i) single.feed(bytes[i], 0, from_single);
    settle(whole, 0, from_whole);
    settle(single, 0, from_single);
    FUZZ_CHECK(from_whole == from_single, "the cut between reads changes nothing");
    check_events(from_whole);
    return 0;
}
