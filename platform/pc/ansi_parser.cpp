#include "platform/pc/ansi_parser.h"

#include <algorithm>

namespace pc {

namespace {
constexpr uint8_t esc = 0x1B;
constexpr uint8_t bel = 0x07;
} // namespace

void AnsiParser::start_csi() {
    state_ = State::csi;
    seq_ = ControlSequence{};
    in_param_ = false;
    seen_intermediate_ = false;
    skipped_ = 0;
}

// Parameters beyond the last kept one are counted only up to one more, so the count stays small.
void AnsiParser::add_param(int value) {
    if (seq_.count < ControlSequence::max_params) seq_.params[seq_.count] = value;
    if (seq_.count <= ControlSequence::max_params) ++seq_.count;
}

// Each state's reader hands a byte it cannot take to ground() or escape() directly, never back
// to feed(): a parser that fed itself would be a loop, and a loop invites the compiler to test
// the byte against every state's constants on every byte.
AnsiParser::Result AnsiParser::feed(uint8_t byte) {
    switch (state_) {
    case State::ground: return ground(byte);
    case State::escape: return escape(byte);
    case State::escape_intermediate:
        if (byte >= 0x20 && byte <= 0x2F) return Result::none;
        state_ = State::ground;
        if (byte < 0x20 || byte > 0x7E) return ground(byte);
        return Result::none;
    case State::csi: return csi_byte(byte);
    case State::quote:
        if (byte == uint8_t(quote_char_)) {
            state_ = State::csi;
        } else if (++quoted_ > max_quoted || ++skipped_ > max_sequence) {
            // A string that never closes would swallow the rest of the session's text.
            state_ = State::ground;
            return ground(byte);
        }
        return Result::none;
    case State::string:
        if (byte == bel || ++skipped_ > max_string) {
            state_ = State::ground;
        } else if (byte == esc) {
            state_ = State::string_escape;
        }
        return Result::none;
    case State::string_escape:
        // ESC \ ends the string; any other byte after ESC begins a new escape.
        state_ = State::ground;
        if (byte == '\\') return Result::none;
        state_ = State::escape;
        return escape(byte);
    }
    return Result::none;
}

AnsiParser::Result AnsiParser::ground(uint8_t byte) {
    if (byte == esc) {
        state_ = State::escape;
        return Result::none;
    }
    plain_ = byte;
    return Result::plain;
}

AnsiParser::Result AnsiParser::escape(uint8_t byte) {
    if (byte == '[') {
        start_csi();
        return Result::none;
    }
    if (byte == ']' || byte == 'P' || byte == '^' || byte == '_') {
        state_ = State::string;
        skipped_ = 0;
        return Result::none;
    }
    if (byte == esc) return Result::none; // ESC ESC: the second one begins the sequence
    if (byte >= 0x20 && byte <= 0x2F) {
        state_ = State::escape_intermediate; // such as ESC ( B, a character set choice
        return Result::none;
    }
    state_ = State::ground;
    // Any other two-byte escape is dropped, unless it is a control character, which acts.
    if (byte < 0x20) return ground(byte);
    return Result::none;
}

AnsiParser::Result AnsiParser::csi_byte(uint8_t byte) {
    // A sequence without end would hide all further output; real ones are a few bytes long.
    if (++skipped_ > max_sequence) {
        state_ = State::ground;
        return ground(byte);
    }
    if (byte >= '0' && byte <= '9' && !seen_intermediate_) {
        if (!in_param_) {
            in_param_ = true;
            add_param(0);
        }
        const int n = seq_.count - 1;
        if (n < ControlSequence::max_params) {
            seq_.params[n] = std::min(std::max(seq_.params[n], 0) * 10 + (byte - '0'),
                                      ControlSequence::max_value);
        }
        return Result::none;
    }
    if (byte == ';' && !seen_intermediate_) {
        if (!in_param_) {
            add_param(-1);
        }
        in_param_ = false;
        return Result::none;
    }
    if ((byte == '?' || byte == '=' || byte == '>' || byte == '<') && seq_.count == 0 &&
        !in_param_ && seq_.marker == 0) {
        seq_.marker = char(byte);
        return Result::none;
    }
    if (byte == '"' || byte == '\'') {
        quote_char_ = char(byte);
        seq_.quoted = true;
        quoted_ = 0;
        state_ = State::quote;
        // A string stands for a parameter of its own.
        if (!in_param_) {
            add_param(-1);
        }
        in_param_ = true;
        return Result::none;
    }
    if (byte >= 0x20 && byte <= 0x2F) {
        seen_intermediate_ = true;
        return Result::none;
    }
    if (byte >= 0x40 && byte <= 0x7E) {
        state_ = State::ground;
        seq_.count = std::min(seq_.count, ControlSequence::max_params);
        seq_.final = char(byte);
        return Result::sequence;
    }
    // Anything else cannot stand in a sequence: drop what was read, take the byte afresh.
    state_ = State::ground;
    return ground(byte);
}

} // namespace pc
