// Standard output before the screen: what goes out at once, what is held, and where the held text
// goes once the program reads its standard input, takes the screen, writes to standard error or
// ends.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/terminal/early_output.h"

namespace {

using pc::EarlyOutput;
using Sink = EarlyOutput::Sink;

// One step of a program before its screen, and what the front end is to write then ("" for
// nothing; "out:" standard output, "tty:" the person's terminal).
enum class Step { write, question, stderr_line, before_screen, screen_taken, end };
// For a step other than write, bytes stays empty, since run() does not look at it.
struct Event {
    Step step;
    std::string bytes; // what the program writes, for Step::write
    std::string expected;
};

// An empty release is spelled "" whatever its sink, so a table row that expects nothing need not
// name one.
std::string spelled(const EarlyOutput::Release& r) {
    if (r.bytes.empty()) return "";
    return (r.sink == Sink::terminal ? "tty:" : "out:") + r.bytes;
}

// Makes the one call that belongs to the step. Taking the screen releases nothing itself, so its
// effect shows only in a later step, as when the end then yields "".
std::string run(EarlyOutput& early, const Event& e) {
    switch (e.step) {
    case Step::write: return spelled(early.write(e.bytes));
    case Step::question: return spelled(early.question());
    case Step::stderr_line: return spelled(early.before_stderr());
    case Step::before_screen: return spelled(early.before_screen());
    case Step::screen_taken: early.screen_taken(); return "";
    case Step::end: return spelled(early.ended());
    }
    return "";
}

// The events run in order on one EarlyOutput, so what a step is expected to release depends on the
// text that earlier steps left held.
struct Case {
    const char* name;
    bool stdout_is_terminal;
    std::vector<Event> events;
};

// On a terminal, "one\ntw" releases "one\n" and holds "tw"; the next write, "o\nthr", completes it
// to "two\n", and "thr" waits for the end. When redirected, even finished lines are held, because
// only a later step tells whether they are output or words to the person.
TEST(EarlyOutput, SendsEachTextWhereItBelongs) {
    // It has no line end, so it counts as the unfinished line: before_screen keeps it back,
    // screen_taken drops it, and without screen_taken the end still sends it to standard output.
    const std::string hooking = "Hooking to Mouse Driver...";
    const Case cases[] = {
        {"on a terminal, finished lines go at once and the unfinished one waits",
         true,
         {{Step::write, "one\ntw", "out:one\n"},
          {Step::write, "o\nthr", "out:two\n"},
          {Step::end, "", "out:thr"}}},
        {"on a terminal, the start-up's last line is what the screen's clear removes",
         true,
         {{Step::write, "Warning: M.MAP cannot be written back\n",
           "out:Warning: M.MAP cannot be "
           "written back\n"},
          {Step::write, hooking, ""},
          {Step::before_screen, "", ""},
          {Step::screen_taken, "", ""},
          {Step::end, "", ""}}},
        {"on a terminal, the question is shown before its answer is read",
         true,
         {{Step::write,
           "Could not find A.MAP\nEnter map file name: ", "out:Could not find A.MAP\n"},
          {Step::question, "", "tty:Enter map file name: "}}},
        {"on a terminal, standard error does not overtake the unfinished line",
         true,
         {{Step::write, "Dialing...", ""}, {Step::stderr_line, "", "out:Dialing..."}}},
        {"redirected, the usage text the program ends on goes to standard output",
         false,
         {{Step::write, "usage: one\n", ""},
          {Step::write, "usage: two\n", ""},
          {Step::stderr_line, "", ""},
          {Step::end, "", "out:usage: one\nusage: two\n"}}},
        {"redirected, the question goes to the terminal",
         false,
         {{Step::write, "Could not find A.MAP\n", ""},
          {Step::write, "Enter map file name: ", ""},
          {Step::question, "", "tty:Could not find A.MAP\nEnter map file name: "},
          {Step::question, "", ""}}},
        {"redirected, words on the way to the screen go to the terminal, the last line nowhere",
         false,
         {{Step::write, "Warning: M.MAP cannot be written back\n", ""},
          {Step::write, hooking, ""},
          {Step::before_screen, "", "tty:Warning: M.MAP cannot be written back\n"},
          {Step::screen_taken, "", ""},
          {Step::end, "", ""}}},
        {"a screen that cannot be taken leaves the unfinished line to the end",
         false,
         {{Step::write, "note\n" + hooking, ""},
          {Step::before_screen, "", "tty:note\n"},
          {Step::end, "", "out:" + hooking}}},
    };
    for (const Case& c : cases) {
        // A new object for each case, so that no held text or taken screen carries over into the
        // next.
        EarlyOutput early(c.stdout_is_terminal);
        for (size_t i = 0; i < c.events.size(); ++i)
            EXPECT_EQ(run(early, c.events[i]), c.events[i].expected) << c.name << ", step " << i;
    }
}

// Past max_held_bytes the text is released to standard output even without a line end, a question
// or an end of the program, so holding cannot grow without bound.
TEST(EarlyOutput, SoMuchTextIsOutputNotAWordToThePerson) {
    for (const bool terminal : {true, false}) {
        EarlyOutput early(terminal);
        const std::string chunk(1024, 'x'); // no line end: a terminal holds it too
        std::string given;
        // The condition is <=, so one chunk goes beyond the limit. With a limit of 4096, for
        // example, five chunks of 1024 would be written, 5120 bytes in all. The size check below
        // needs the limit to be a multiple of the chunk size.
        for (size_t written = 0; written <= EarlyOutput::max_held_bytes; written += chunk.size()) {
            const EarlyOutput::Release r = early.write(chunk);
            // While the text is still held the release is empty and its sink says nothing, so the
            // sink is checked only when bytes come out.
            if (!r.bytes.empty()) {
                EXPECT_EQ(r.sink, Sink::standard_output);
            }
            given += r.bytes;
        }
        // The total shows that the text held before the limit comes out too, with nothing lost or
        // sent twice; the empty end after it shows that nothing stayed behind.
        EXPECT_EQ(given.size(), EarlyOutput::max_held_bytes + chunk.size()) << terminal;
        EXPECT_EQ(early.ended().bytes, "") << terminal;
    }
}

} // namespace
