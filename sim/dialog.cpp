/*
 * Runs the caller's questions as a small state machine. Asking one stores its continuation and
 * sets waiting_; feed() then sends each byte to the rule for that state, and bytes that come while
 * nothing is asked are dropped. An answer ends the line, sets the state back to Nothing and runs
 * the continuation, which may ask the next question. One waiting_ serves all kinds of question, so
 * a new one replaces whatever was open.
 */
#include "sim/dialog.h"

#include <utility>

namespace sim {

void append_number(Text& text, long number) {
    char* const at = text.room_for(Text::decimal_bytes);
    text.written_to(Text::put_decimal(at, number));
}

void Dialog::restart() {
    // The buffer is moved aside first because the assignment below replaces every member, the
    // output included.
    Text kept = std::move(output_);
    kept.clear();
    *this = Dialog();
    output_ = std::move(kept);
}

void Dialog::wait_for_key(const KeyHandler& then, bool enter_is_default) {
    on_key_ = then;
    waiting_ = enter_is_default ? Waiting::KeyOrEnter : Waiting::Key;
}

void Dialog::wait_for_number(const NumberHandler& then, bool skip_leading_cr) {
    on_number_ = then;
    // The last answer's digits are still here. Without the reset, a 7 typed after an earlier 42
    // would read as 427.
    digit_count_ = 0;
    number_ = 0;
    skip_leading_cr_ = skip_leading_cr;
    waiting_ = Waiting::Number;
}

void Dialog::press_any_key(Handler then) {
    text("[Press any key]");
    on_continue_ = std::move(then);
    waiting_ = Waiting::AnyKey;
}

void Dialog::press_enter(Handler then) {
    text("[ENTER] to continue");
    on_continue_ = std::move(then);
    waiting_ = Waiting::Enter;
}

void Dialog::feed(unsigned char byte) {
    switch (waiting_) {
    case Waiting::Nothing: return;
    case Waiting::Key:
    case Waiting::KeyOrEnter: {
        const bool enter = byte == '\r' && waiting_ == Waiting::KeyOrEnter;
        // A byte dropped here is not echoed and leaves the question open; that includes CR when
        // the question has no default.
        if (!enter && (byte <= ' ' || byte >= 127)) return;
        // Only printable ASCII gets here: upper-casing it needs no locale.
        const char key = static_cast<char>(byte >= 'a' && byte <= 'z' ? byte - ('a' - 'A') : byte);
        answer_key(key, !enter);
        return;
    }
    case Waiting::Number: feed_number(byte); return;
    case Waiting::AnyKey:
    case Waiting::Enter:
        // NUL answers neither pause, not even the one for any key.
        if (byte == '\0' || (waiting_ == Waiting::Enter && byte != '\r')) return;
        answer_continue();
        return;
    }
}

// The question's continuation is taken out before it runs: running it asks the next question.
void Dialog::answer_key(char key, bool echo) {
    if (echo) {
        line(key);
    } else {
        line();
    }
    // The state is cleared before the continuation runs; cleared afterwards, it would wipe out the
    // question the continuation has just asked.
    waiting_ = Waiting::Nothing;
    on_key_.take()(key);
}

void Dialog::answer_continue() {
    line();
    waiting_ = Waiting::Nothing;
    on_continue_.take()();
}

void Dialog::answer_number() {
    line();
    waiting_ = Waiting::Nothing;
    std::optional<long> number;
    // No digits leaves the optional empty, which keeps a bare CR apart from a typed 0.
    if (digit_count_ > 0) number = number_;
    on_number_.take()(number);
}

void Dialog::feed_number(unsigned char byte) {
    if (byte >= '0' && byte <= '9') {
        // A seventh digit is swallowed without echo, so the screen and the value stay alike.
        if (digit_count_ < max_digits) {
            ++digit_count_;
            number_ = number_ * 10 + (byte - '0');
            output_ += static_cast<char>(byte);
        }
        return;
    }
    if ((byte == '\b' || byte == 127) && digit_count_ > 0) {
        --digit_count_;
        // Dividing by ten drops the last digit: 1, 2, BS, 5 goes 1, 12, 1, 15.
        number_ /= 10;
        text("\b \b");
        return;
    }
    if (digit_count_ == 0 && (byte == ' ' || (byte == '\r' && skip_leading_cr_))) return;
    if (byte != ' ' && byte != '\r') return;
    answer_number();
}

} // namespace sim
