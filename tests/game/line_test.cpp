// The incoming line, the tolerant comparison and the beginning-of-line test.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/incoming_line.h"
#include "tests/support/program_at_start.h"

namespace {

// Bytes go in one at a time, as from the serial line. The cast keeps bytes from 128 up as they are
// where char is signed.
void receive(const std::string& bytes) {
    for (char ch : bytes) note_incoming(uint8_t(ch));
}

// Starts from an empty line, so the result depends on the given bytes alone. The return value is a
// copy and stays valid when the line changes later.
std::string line_after(const std::string& bytes) {
    clear_incoming_line();
    receive(bytes);
    return incoming_line;
}

using IncomingLine = test_support::ProgramAtStart;
using PromptMatch = test_support::ProgramAtStart;
using LineIs = test_support::ProgramAtStart;

TEST_F(IncomingLine, FollowsTheReceivedStream) {
    const std::string eighty(80, 'x');
    // A full line of 80 characters stands until another character comes: that one empties it and
    // becomes its first. BS and NUL leave the full line as it is, though BS shortens a shorter
    // one. The string with a NUL inside is given its length, 4, because it would otherwise end at
    // the NUL.
    struct Case {
        const char* what;
        std::string bytes;
        std::string line;
    } cases[] = {
        {"text", "Sector 5", "Sector 5"},
        {"CR is kept", "Warps 5\r", "Warps 5\r"},
        {"LF empties", "Warps 5\r\nZN", "ZN"},
        {"BS removes one", "abc\bd", "abd"},
        {"BS on an empty line", "\b", ""},
        {"BS beyond the start", "a\b\b\bz", "z"},
        {"NUL changes nothing", std::string("ab\0c", 4), "abc"},
        {"80 characters are held", eighty, eighty},
        {"the 81st starts afresh", eighty + "y", "y"},
        {"BS on 80 characters", eighty + "\b", eighty},
        {"NUL on 80 characters", eighty + std::string(1, '\0'), eighty},
        {"LF on 80 characters", eighty + "\n", ""},
        {"bytes 128 to 255", "\xB0\xFF", "\xB0\xFF"},
    };
    for (const Case& c : cases) EXPECT_EQ(line_after(c.bytes), c.line) << c.what;
}

// The line also changes between received bytes: emptied, cut at its end, set anew, or written
// into directly as some of the program's loops do. The next byte goes right after what it holds.
TEST_F(IncomingLine, AppendsAfterWhatTheLineHoldsNow) {
    // The line under change is "Warps 5" and a CR, 8 characters with the CR at index 7. Because a
    // change can be a plain write into the array, the place for the next byte has to follow from
    // what the line holds: cut to 2 it gives "Waz", while a cut at 40 lies past the end and
    // changes nothing.
    struct Case {
        const char* what;
        void (*change)();
        std::string line;
    } cases[] = {
        {"emptied", [] { clear_incoming_line(); }, "z"},
        {"its first byte set to NUL", [] { incoming_line[0] = '\0'; }, "z"},
        {"cut by its last character", [] { cut_incoming_line(strlen(incoming_line) - 1); },
         "Warps 5z"},
        {"its last character set to NUL", [] { incoming_line[7] = '\0'; }, "Warps 5z"},
        {"cut in the middle", [] { cut_incoming_line(2); }, "Waz"},
        {"cut beyond its end", [] { cut_incoming_line(40); }, "Warps 5\rz"},
        {"set shorter", [] { set_incoming_line("ZN"); }, "ZNz"},
        {"set longer", [] { set_incoming_line("Warps 5, 6, 7"); }, "Warps 5, 6, 7z"},
        {"written longer", [] { strcpy(incoming_line, "Warps 5, 6, 7"); }, "Warps 5, 6, 7z"},
        {"reset", [] { reset_incoming_line_state(); }, "z"},
    };
    for (const Case& c : cases) {
        // The leading LF empties whatever the case before left in the line.
        receive("\nWarps 5\r");
        c.change();
        receive("z");
        EXPECT_EQ(std::string(incoming_line), c.line) << c.what;
    }
}

// No LF is sent, so the limit alone has to keep the line short. The length is checked after each
// byte to catch an overrun at the moment it happens.
TEST_F(IncomingLine, NeverHoldsMoreThanEightyCharacters) {
    clear_incoming_line();
    for (int i = 0; i < 1000; ++i) {
        note_incoming(uint8_t('0' + i % 10));
        ASSERT_LE(strlen(incoming_line), 80u);
    }
}

TEST_F(PromptMatch, EqualLengthAndAtMostOneDifference) {
    // The lengths must agree first, so an empty text does not match "x", while "x" matches "y"
    // through the one difference allowed. This lets a prompt with one character garbled on the
    // line still be known.
    struct Case {
        const char* text;
        const char* pattern;
        bool match;
    } cases[] = {
        {"abc", "abc", true},
        {"abc", "abd", true},
        {"abc", "xyz", false},
        {"abc", "abcd", false},
        {"", "", true},
        {"x", "y", true},
        {"", "x", false},
        {"ZN2 Commend? ", "ZN2 Command? ", true},
        {"ZN2 Commend! ", "ZN2 Command? ", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(prompt_match(c.text, c.pattern), c.match ? -1 : 0)
            << '"' << c.text << "\" against \"" << c.pattern << '"';
    }
}

TEST_F(LineIs, ComparesTheLinesBeginning) {
    // As many characters as the prompt has are compared, with one difference allowed, and what
    // follows them is ignored. A line shorter than the prompt fails: "NO CARRIER" without its CR
    // has 10 characters against 11.
    struct Case {
        const char* line;
        const char* prompt;
        bool match;
    } cases[] = {
        {"ZN2 Command? M\r", "ZN2 Command? ", true},
        {"ZN2 Commend? m\r", "ZN2 Command?", true},
        {"Sect", "Sector ", false},
        {"Sector  : 512 in", "Sector ", true},
        {"Sectxr 5", "Sector ", true},
        {"Sectxx 5", "Sector ", false},
        {"NO CARRIER\r", "NO CARRIER\r", true},
        {"NO CARRIER", "NO CARRIER\r", false},
        {"", "", true},
    };
    for (const Case& c : cases) {
        set_incoming_line(c.line);
        // The comparison gives -1 for true, not 1.
        EXPECT_EQ(line_is(c.prompt), c.match ? -1 : 0)
            << '"' << c.line << "\" begins with \"" << c.prompt << '"';
    }
}

} // namespace
