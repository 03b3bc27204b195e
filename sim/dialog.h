// One caller's side of the conversation with the board and the game.
//
// Everything said to the caller is appended to an output buffer that the server drains. Keys
// arrive one at a time and in any split, so the board and the game never read input
// themselves: they ask one question at a time (a command key, a number, a pause) with a
// continuation, and feed() runs the question's small state until it has its answer, then
// hands the answer on. Type-ahead such as "C P 1 X\r" therefore works key by key.
//
// Rules the questions share:
//  - a command key: blanks, CR and control bytes are passed over; the key is echoed and
//    followed by CR LF, and the continuation gets it upper-cased (CR too, when the question
//    takes CR as its default);
//  - a number: leading blanks are skipped, digits (at most 6) are echoed, BS or DEL take one
//    back, a blank or CR ends it with CR LF; CR before any digit gives "no number", unless
//    the question skips leading CRs like blanks (the computer's, which a terminal program
//    asks with the command key and CR, then answers with the number once the prompt shows);
//  - "[Press any key]" takes any byte, "[ENTER] to continue" only CR; both end with CR LF.
#pragma once

#include "sim/continuation.h"
#include "sim/text.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace sim {

// A whole number in decimal, appended to text.
void append_number(Text& text, long number);

class Dialog {
  public:
    using KeyHandler = Continuation<char>;
    using NumberHandler = Continuation<std::optional<long>>;
    using Handler = Continuation<>;

    // Says its parts in order, straight into the output: text (anything a string_view is made
    // from; a character array is a literal, all of it but its closing NUL), single characters,
    // whole numbers in decimal, and writers, which are called with the output to append their
    // text to it. A line ends with CR LF. Without a writer among them, the room for all the parts
    // is made once, for the most they can take, and they are put one after another.
    template <typename... Parts>
    [[gnu::always_inline]] void text(const Parts&... parts) {
        if constexpr ((!std::is_invocable_v<const Parts&, Text&> && ...)) {
            char* at = output_.room_for((say(most, parts) + ... + 0));
            ((at = say(at, parts)), ...);
            output_.written_to(at);
        } else {
            (say(parts), ...);
        }
    }
    template <typename... Parts>
    [[gnu::always_inline]] void line(const Parts&... parts) {
        text(parts..., "\r\n");
    }

    // The prompt is said where it is asked, as text() says it: a literal with its length known
    // there ({} for none).
    template <typename Prompt = std::string_view>
    void ask_key(const Prompt& prompt, KeyHandler then, bool enter_is_default = false) {
        text(prompt);
        wait_for_key(then, enter_is_default);
    }
    template <typename Prompt = std::string_view>
    void ask_number(const Prompt& prompt, NumberHandler then, bool skip_leading_cr = false) {
        text(prompt);
        wait_for_number(then, skip_leading_cr);
    }
    void press_any_key(Handler then);
    void press_enter(Handler then);

    void feed(unsigned char byte);
    std::string take_output() {
        std::string taken = output_.str();
        output_.clear();
        return taken;
    }
    // The same text left in place, for a reader that copies it on and then drops it (the
    // buffer is kept for the next answer).
    std::string_view output() const { return output_.view(); }
    void clear_output() { output_.clear(); }
    // The output itself, for the layer beneath the dialog: a caller puts its telnet answers in it
    // and escapes the text in place, so what goes out is one buffer, in order, never copied.
    Text& line_buffer() { return output_; }

    // Forgets the call: no question asked, nothing said, not hung up, as a Dialog made afresh;
    // the output's storage is kept for the next call.
    void restart();

    // The caller is to be disconnected once the output has gone out.
    void hang_up() {
        hung_up_ = true;
        waiting_ = Waiting::Nothing;
    }
    bool hung_up() const { return hung_up_; }

  private:
    enum class Waiting { Nothing, Key, KeyOrEnter, Number, AnyKey, Enter };
    static constexpr std::size_t max_digits = 6;

    void feed_number(unsigned char byte);
    void wait_for_key(const KeyHandler& then, bool enter_is_default);
    void wait_for_number(const NumberHandler& then, bool skip_leading_cr);
    // The answer goes to the question's continuation. Calls of their own, so the keys that answer
    // nothing (most of what a caller types between questions) pass through feed without setting
    // up the continuation's room on the stack.
    [[gnu::noinline]] void answer_key(char key, bool echo);
    [[gnu::noinline]] void answer_continue();
    [[gnu::noinline]] void answer_number();

    // The parts of a saying: say(most, part) is the most bytes the part can take, say(at, part)
    // puts it at `at` and returns where it ends, say(part) appends it.
    static constexpr struct Most {
    } most{};
    static constexpr std::size_t number_bytes = Text::decimal_bytes;

    template <typename Part>
    [[gnu::always_inline]] static std::size_t say(Most, const Part& part) {
        if constexpr (std::is_same_v<Part, char>) {
            return 1;
        } else if constexpr (std::is_array_v<Part>) {
            return std::extent_v<Part> - 1;
        } else if constexpr (std::is_integral_v<Part>) {
            return number_bytes;
        } else {
            return std::string_view(part).size();
        }
    }
    template <typename Part>
    [[gnu::always_inline]] static char* say(char* at, const Part& part) {
        if constexpr (std::is_same_v<Part, char>) {
            *at = part;
            return at + 1;
        } else if constexpr (std::is_array_v<Part>) {
            static_assert(std::is_same_v<std::remove_extent_t<Part>, char>);
            return Text::put(at, part, std::extent_v<Part> - 1);
        } else if constexpr (std::is_integral_v<Part>) {
            return Text::put_decimal(at, static_cast<long>(part));
        } else {
            const std::string_view text(part);
            return Text::put(at, text.data(), text.size());
        }
    }
    template <typename Part>
    [[gnu::always_inline]] void say(const Part& part) {
        if constexpr (std::is_same_v<Part, char>) {
            output_ += part;
        } else if constexpr (std::is_array_v<Part>) {
            static_assert(std::is_same_v<std::remove_extent_t<Part>, char>);
            output_.append(part, std::extent_v<Part> - 1);
        } else if constexpr (std::is_integral_v<Part>) {
            append_number(output_, static_cast<long>(part));
        } else if constexpr (std::is_invocable_v<const Part&, Text&>) {
            part(output_);
        } else {
            output_ += std::string_view(part);
        }
    }

    Text output_;
    Waiting waiting_ = Waiting::Nothing;
    KeyHandler on_key_;
    NumberHandler on_number_;
    Handler on_continue_;
    // The number typed so far: its digits, at most max_digits of them, and its value.
    std::size_t digit_count_ = 0;
    long number_ = 0;
    bool skip_leading_cr_ = false;
    bool hung_up_ = false;
};

} // namespace sim
