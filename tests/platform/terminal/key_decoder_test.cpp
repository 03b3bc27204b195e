// Terminal key bytes to PC keystrokes: characters, control codes, Esc and Alt, the function and
// cursor keys of xterm and the Linux console, modifiers, UTF-8, and what is dropped.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "decoder_support.h"
#include "platform/terminal/key_decoder.h"

namespace {

using namespace decoder_test;
using Events = std::vector<pc::InputEvent>;

// The events have to match in number and order, so a stray extra key fails a case as surely as a
// missing one.
struct Case {
    const char* name;
    std::string bytes;
    Events expected;
};

// decode() makes a new decoder for each case, feeds the bytes at time 0 and then flushes a full
// second later. An Esc or a sequence still waiting for more bytes is therefore resolved before the
// comparison.
void check(const std::vector<Case>& cases) {
    for (const Case& c : cases) EXPECT_EQ(decode(c.bytes), c.expected) << c.name;
}

// A keystroke holds the key's scan code in the high byte and the character in the low byte. The A
// key is 0x1E, so "a" is 0x1E61, "A" is 0x1E41 and Ctrl-A is 0x1E01. A line feed is Ctrl-J,
// 0x240A, and not Enter, while both DEL and BS are the Backspace key.
TEST(KeyDecoder, CharactersAndControlCodes) {
    check({
        {"letter", "a", {key(0x1E61)}},
        {"capital", "A", {key(0x1E41)}},
        {"digit", "1", {key(0x0231)}},
        {"shifted digit", "!", {key(0x0221)}},
        {"space", " ", {key(0x3920)}},
        {"Enter is CR", "\r", {key(0x1C0D)}},
        {"Backspace as DEL", "\x7f", {key(0x0E08)}},
        {"Backspace as BS", "\b", {key(0x0E08)}},
        {"Tab", "\t", {key(0x0F09)}},
        {"Ctrl-C", "\x03", {key(0x2E03)}},
        {"Ctrl-A", "\x01", {key(0x1E01)}},
        {"Ctrl-Z", "\x1a", {key(0x2C1A)}},
        {"Ctrl-J", "\n", {key(0x240A)}},
        {"several", "ok\r", {key(0x186F), key(0x256B), key(0x1C0D)}},
    });
}

// Alt codes have a zero low byte: Alt-A is 0x1E00 with or without Shift. ESC O and ESC [ also
// begin longer sequences, so only the flush settles them, as Alt-O and as a plain "[". Some
// literals are split in two because a following hex digit, such as "a" or "1", would otherwise be
// read as part of the \x1b escape.
TEST(KeyDecoder, EscAndAlt) {
    check({
        {"Esc alone", "\x1b", {key(0x011B)}},
        {"Alt-A",
         "\x1b"
         "a",
         {key(0x1E00)}},
        {"Alt-A with Shift",
         "\x1b"
         "A",
         {key(0x1E00)}},
        {"Alt-X", "\x1bx", {key(0x2D00)}},
        {"Alt-1",
         "\x1b"
         "1",
         {key(0x7800)}},
        {"Alt-0",
         "\x1b"
         "0",
         {key(0x8100)}},
        {"Alt-minus", "\x1b-", {key(0x8200)}},
        {"Alt-O alone", "\x1bO", {key(0x1800)}},
        {"Esc twice", "\x1b\x1b", {key(0x011B), key(0x011B)}},
        // No spurious Esc (the program's quit key) for Alt with a key that has no Alt code.
        {"Alt-comma", "\x1b,", {key(0x332C)}},
        {"Alt-Enter", "\x1b\r", {key(0x1C0D)}},
        {"ESC [ alone", "\x1b[", {key(0x1A5B)}},
    });
}

// The shift event comes before its key, so the modifiers are in place when the keystroke arrives;
// shift(0) stands for none. The modifier parameter is 1 plus a sum of Shift 1, Alt 2 and Ctrl 4.
// In "15;2~", 2 - 1 leaves Shift, flag 0x02, and F5 changes from 0x3F00 to 0x5800; in "24;5~", 5 -
// 1 leaves Ctrl, flag 0x04.
TEST(KeyDecoder, FunctionKeys) {
    check({
        {"F1 SS3", "\x1bOP", {shift(0), key(0x3B00)}},
        {"F4 SS3", "\x1bOS", {shift(0), key(0x3E00)}},
        {"F1 CSI 11~", "\x1b[11~", {shift(0), key(0x3B00)}},
        {"F5", "\x1b[15~", {shift(0), key(0x3F00)}},
        {"F6", "\x1b[17~", {shift(0), key(0x4000)}},
        {"F10", "\x1b[21~", {shift(0), key(0x4400)}},
        {"F11", "\x1b[23~", {shift(0), key(0x8500)}},
        {"F12", "\x1b[24~", {shift(0), key(0x8600)}},
        {"F1 Linux console", "\x1b[[A", {shift(0), key(0x3B00)}},
        {"F5 Linux console", "\x1b[[E", {shift(0), key(0x3F00)}},
        {"Shift-F5", "\x1b[15;2~", {shift(0x02), key(0x5800)}},
        {"Ctrl-F12", "\x1b[24;5~", {shift(0x04), key(0x8A00)}},
        {"Alt-F1 CSI", "\x1b[1;3P", {shift(0x08), key(0x6800)}},
        {"Ctrl-F1 old SS3", "\x1bO5P", {shift(0x04), key(0x5E00)}},
    });
}

// Ctrl gives Left and PgDn codes of their own, while Shift-Up and Alt-Right keep the plain code
// and differ only in the shift event. Modifier 8 is 7 + 1, so Shift, Alt and Ctrl together make
// 0x02 + 0x08 + 0x04 = 0x0E. Shift-Tab has no modifier parameter; its final byte Z alone implies
// the Shift.
TEST(KeyDecoder, CursorBlock) {
    check({
        {"Up", "\x1b[A", {shift(0), key(0x4800)}},
        {"Down", "\x1b[B", {shift(0), key(0x5000)}},
        {"Right", "\x1b[C", {shift(0), key(0x4D00)}},
        {"Left", "\x1b[D", {shift(0), key(0x4B00)}},
        {"Home", "\x1b[H", {shift(0), key(0x4700)}},
        {"End", "\x1b[F", {shift(0), key(0x4F00)}},
        {"Up SS3", "\x1bOA", {shift(0), key(0x4800)}},
        {"End SS3", "\x1bOF", {shift(0), key(0x4F00)}},
        {"Home 1~", "\x1b[1~", {shift(0), key(0x4700)}},
        {"Insert", "\x1b[2~", {shift(0), key(0x5200)}},
        {"Delete", "\x1b[3~", {shift(0), key(0x5300)}},
        {"End 4~", "\x1b[4~", {shift(0), key(0x4F00)}},
        {"PgUp", "\x1b[5~", {shift(0), key(0x4900)}},
        {"PgDn", "\x1b[6~", {shift(0), key(0x5100)}},
        {"Home 7~", "\x1b[7~", {shift(0), key(0x4700)}},
        {"End 8~", "\x1b[8~", {shift(0), key(0x4F00)}},
        {"Shift-Up", "\x1b[1;2A", {shift(0x02), key(0x4800)}},
        {"Ctrl-Left", "\x1b[1;5D", {shift(0x04), key(0x7300)}},
        {"Ctrl-PgDn", "\x1b[6;5~", {shift(0x04), key(0x7600)}},
        {"Alt-Right", "\x1b[1;3C", {shift(0x08), key(0x4D00)}},
        {"Meta counts as Alt", "\x1b[1;9B", {shift(0x08), key(0x5000)}},
        {"Shift-Alt-Ctrl-Up", "\x1b[1;8A", {shift(0x0E), key(0x4800)}},
        {"Shift-Tab", "\x1b[Z", {shift(0x02), key(0x0F00)}},
        {"a key then a letter", "\x1b[Ax", {shift(0), key(0x4800), key(0x2D78)}},
    });
}

// These keystrokes have a zero high byte and the code page 437 code in the low byte: C3 A9 is
// U+00E9, code 0x82, so 0x0082. The smiling face has a glyph code too, 0x01, but that is a control
// code and yields no key. Overlong forms are refused, so C0 AF does not become a slash. In the
// cut-short case the x that breaks the character off is still decoded.
TEST(KeyDecoder, TypedCharactersOfTheUpperHalf) {
    check({
        {"e acute", "\xc3\xa9", {key(0x0082)}},
        {"light shade", "\xe2\x96\x91", {key(0x00B0)}},
        {"no-break space", "\xc2\xa0", {key(0x00FF)}},
        {"not in the code page", "\xe2\x82\xac", {}},
        {"a control glyph is no key", "\xe2\x98\xba", {}},
        {"stray continuation", "\x80", {}},
        {"invalid lead", "\xff", {}},
        {"overlong slash", "\xc0\xaf", {}},
        {"overlong three bytes", "\xe0\x80\xaf", {}},
        {"cut short", "\xc3x", {key(0x2D78)}},
    });
}

// Dropping a sequence must not lose the byte that cuts it off: Ctrl-C in the middle still arrives
// as 0x2E03, and a new Esc starts afresh, so the b after it is Alt-B, 0x3000.
TEST(KeyDecoder, MalformedAndUnknownSequencesAreDropped) {
    // The whole run up to its final A has to be swallowed. Giving up halfway would let the
    // remaining sevens and the A through as typed keys; only the x added below may arrive.
    const std::string long_sequence = "\x1b[" + std::string(5000, '7') + "A";
    check({
        {"unknown tilde code", "\x1b[99~", {}},
        {"a count is no key", "\x1b[5A", {}},
        {"too many parameters", "\x1b[1;2;3;4;5;6;7;8;9;10A", {}},
        {"private mode", "\x1b[?25h", {}},
        {"intermediate byte", "\x1b[1$A", {}},
        {"sub-parameters", "\x1b[1:2A", {}},
        {"unknown final", "\x1b[1;5y", {}},
        {"unknown SS3", "\x1bOx", {}},
        {"unknown Linux console key", "\x1b[[Z", {}},
        {"cut by a control code", "\x1b[1;5\x03", {key(0x2E03)}},
        {"cut by Esc",
         "\x1b[1\x1b"
         "b",
         {key(0x3000)}},
        {"unfinished", "\x1b[12", {}},
        {"huge parameter", "\x1b[99999999999~", {}},
        {"runs on and on", long_sequence + "x", {key(0x2D78)}},
    });
}

TEST(KeyDecoder, EscWaitsBrieflyForTheKeyOfAnAltCombination) {
    pc::KeyDecoder d;
    Events out;
    // Nothing is held yet, so there is no time at which to flush.
    EXPECT_EQ(d.flush_due_ns(), pc::KeyDecoder::never);
    d.feed('\x1b', 1000, out);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(d.flush_due_ns(), 1000 + pc::KeyDecoder::esc_delay_ns);
    // One nanosecond before the due time the Esc has to stay held, or the "a" below could no
    // longer become Alt-A.
    d.flush(1000 + pc::KeyDecoder::esc_delay_ns - 1, out);
    EXPECT_TRUE(out.empty());

    // A key soon after makes Alt+key...
    d.feed('a', 1000 + pc::KeyDecoder::esc_delay_ns / 2, out);
    EXPECT_EQ(out, (Events{key(0x1E00)}));

    // ...one after the delay is Esc, then the key, even when no flush came in between.
    out.clear();
    d.feed('\x1b', 0, out);
    // Exactly at the delay the wait is already over: feed() itself first gives out the held Esc
    // and then decodes the "a" as a key of its own.
    d.feed('a', pc::KeyDecoder::esc_delay_ns, out);
    EXPECT_EQ(out, (Events{key(0x011B), key(0x1E61)}));
    EXPECT_EQ(d.flush_due_ns(), pc::KeyDecoder::never);
}

// The bytes of one sequence come with gaps of up to 60 ms, 150 ms in all. ESC [ 1;5C is
// Ctrl-Right, so neither the Esc nor the digits may come out as separate keys.
TEST(KeyDecoder, ASequenceSplitAcrossReadsIsJoined) {
    pc::KeyDecoder d;
    Events out;
    d.feed('\x1b', 0, out);
    d.feed('[', 10'000'000, out);
    d.feed('1', 60'000'000, out);
    d.feed(';', 60'000'000, out);
    d.feed('5', 120'000'000, out);
    d.feed('C', 150'000'000, out);
    EXPECT_EQ(out, (Events{shift(0x04), key(0x7400)}));
}

} // namespace
