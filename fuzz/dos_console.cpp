// The DOS console's escape-sequence parser and the console behind it, fed what a BBS may send in
// terminal mode. Besides the sanitizers' checks: the cursor stays on the screen after every byte,
// every glyph lands where the cursor stood, every sequence the parser
// hands out keeps its limits, and however the input ends, ordinary text shows again within the
// parser's bounded skip.
#include <cstddef>
#include <cstdint>

#include "fuzz/support/check.h"
#include "platform/pc/ansi_parser.h"
#include "platform/pc/dos_console.h"
#include "platform/pc/text_video.h"

namespace {

using pc::AnsiParser;
using pc::ControlSequence;
using pc::TextVideo;

// The longest run the parser may swallow before it reads a byte as text again: a string (ESC ])
// of 4096 bytes, its terminator, and the byte that ends it.
constexpr int longest_skip = 4096 + 2;

bool is_glyph(uint8_t byte) {
    return byte != '\r' && byte != '\n' && byte != '\b' && byte != '\t' && byte != 7;
}

void check_sequence(const ControlSequence& seq) {
    FUZZ_CHECK(seq.count >= 0 && seq.count <= ControlSequence::max_params, "parameter count");
    for (int i = 0; i < seq.count; ++i) {
        FUZZ_CHECK(seq.params[i] >= -1 && seq.params[i] <= ControlSequence::max_value,
                   "parameter clamped");
    }
    FUZZ_CHECK(seq.final >= 0x40 && seq.final <= 0x7E, "final byte");
}

// The screen, made once: every input starts from a copy of a fresh one, which is cheaper than
// building one (a screen is two pages of 2000 cells) and leaves nothing of the input before.
const TextVideo fresh_video;
TextVideo video;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    video = fresh_video;
    int bells = 0;
    pc::Console console(video, [&bells] { ++bells; });
    // The console's own parser tells what each byte was.
    const AnsiParser& parser = console.parser();

    // Where the cursor stood before each byte: where the byte before left it.
    int row = video.cursor_row(0);
    int col = video.cursor_col(0);
    for (size_t i = 0; i < size; ++i) {
        const uint8_t byte = data[i];
        const AnsiParser::Result result = console.put(byte);
        const int row_after = video.cursor_row(0);
        const int col_after = video.cursor_col(0);

        FUZZ_CHECK(row_after >= 0 && row_after < TextVideo::rows, "cursor row");
        FUZZ_CHECK(col_after >= 0 && col_after < TextVideo::cols, "cursor col");
        if (result == AnsiParser::Result::sequence) check_sequence(parser.sequence());
        if (result == AnsiParser::Result::plain && is_glyph(parser.plain_byte())) {
            // The last cell of the screen scrolls up with the line feed that follows it.
            const bool scrolled = row == TextVideo::rows - 1 && col == TextVideo::cols - 1;
            const TextVideo::Cell cell = video.cell(0, scrolled ? row - 1 : row, col);
            FUZZ_CHECK(cell.ch == parser.plain_byte(), "the glyph stands where the cursor was");
            FUZZ_CHECK(cell.attr == console.attr(), "in the console's colour");
        }
        row = row_after;
        col = col_after;
    }

    // A stray or hostile sequence costs a bounded stretch of text, never the rest of the session.
    AnsiParser rest = parser;
    int fed = 0;
    while (rest.feed('x') != AnsiParser::Result::plain) {
        FUZZ_CHECK(++fed <= longest_skip, "text shows again after a bounded skip");
    }
    return 0;
}
