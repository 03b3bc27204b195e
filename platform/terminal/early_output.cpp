#include "platform/terminal/early_output.h"

namespace pc {

EarlyOutput::Release EarlyOutput::take_all(Sink sink) {
    // Copied, not moved: after the size check in write, GCC 12's whole-program optimiser takes a
    // move of the long text for an overflow of the short-string buffer. The copy happens at most
    // a few times a run.
    Release r{sink, held_};
    held_.clear();
    return r;
}

EarlyOutput::Release EarlyOutput::take_finished_lines(Sink sink) {
    const size_t line_end = held_.rfind('\n');
    if (line_end == std::string::npos) return {sink, {}};
    Release r{sink, held_.substr(0, line_end + 1)};
    held_.erase(0, line_end + 1);
    return r;
}

EarlyOutput::Release EarlyOutput::write(std::string_view bytes) {
    held_.append(bytes);
    if (held_.size() > max_held_bytes) return take_all(Sink::standard_output);
    if (!stdout_is_terminal_) return {};
    return take_finished_lines(Sink::standard_output);
}

EarlyOutput::Release EarlyOutput::before_stderr() {
    if (!stdout_is_terminal_) return {};
    return take_all(Sink::standard_output);
}

EarlyOutput::Release EarlyOutput::question() {
    return take_all(Sink::terminal);
}

EarlyOutput::Release EarlyOutput::before_screen() {
    return take_finished_lines(Sink::terminal);
}

void EarlyOutput::screen_taken() {
    held_.clear();
}

EarlyOutput::Release EarlyOutput::ended() {
    return take_all(Sink::standard_output);
}

} // namespace pc
