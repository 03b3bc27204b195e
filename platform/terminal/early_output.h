// Where the standard output a program writes before it takes the screen belongs.
//
// Before the screen, a program prints three kinds of text: what it ends on (its usage text, a
// complaint about the command line), a question it then reads the answer to (the map file's
// name), and words to the person on the way to the screen (a warning, and an unfinished line
// such as "Hooking to Mouse Driver..." that the program's first clear of the screen removes). Only
// what the program does next tells them apart, so the text is held until then:
// - the program reads standard input: the text was a question and goes to the person's terminal;
// - the program takes the screen: the finished lines go to the person's terminal, and the
//   unfinished last line is dropped, as that clear would remove it (nothing of it stays on the
//   terminal's normal screen, and no redirected output gets it);
// - the program ends without the screen: the text was its output and goes to standard output.
// When standard output is the terminal, both places are one, so finished lines go out at once and
// only the unfinished last line is held (and let out before anything is written to standard
// error, which would overtake it). When it is not, everything waits for the decision. Either way,
// more than max_held_bytes is output, not a word to the person, and goes to standard output.
//
// Pure: each call gives back the bytes to write now, and where; the front end writes them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace pc {

class EarlyOutput {
  public:
    static constexpr size_t max_held_bytes = 64 * 1024;

    enum class Sink { standard_output, terminal };
    struct Release {
        Sink sink = Sink::standard_output;
        std::string bytes;
    };

    explicit EarlyOutput(bool stdout_is_terminal) : stdout_is_terminal_(stdout_is_terminal) {}

    // The program wrote to standard output.
    Release write(std::string_view bytes);
    // The program is about to write to standard error.
    Release before_stderr();
    // The program reads standard input.
    Release question();
    // The screen is about to be taken: the finished lines. Once it is: the unfinished one dropped.
    Release before_screen();
    void screen_taken();
    // The program ends without having taken the screen.
    Release ended();

  private:
    Release take_all(Sink sink);
    Release take_finished_lines(Sink sink);

    bool stdout_is_terminal_;
    std::string held_;
};

} // namespace pc
