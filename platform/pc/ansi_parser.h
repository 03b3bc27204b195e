// The escape-sequence parser of the console: splits the byte stream that goes to standard output
// into plain bytes and complete control sequences (ESC [ parameters final), the way ANSI.SYS reads
// it.
//
// The parser keeps no more than a fixed number of parameters, each clamped, so a hostile stream
// cannot make it grow. Quoted strings inside a sequence (the key-reassignment form, ESC [ "..." p)
// are skipped without being kept. Strings introduced by ESC ] (and ESC P, ESC ^, ESC _), which a
// terminal would take as commands, are skipped up to their terminator. A sequence that breaks off
// on a byte that cannot stand in it is dropped and that byte is read again as ordinary input, so
// a stray ESC costs at most the sequence it began.
#pragma once

#include <array>
#include <cstdint>

namespace pc {

struct ControlSequence {
    static constexpr int max_params = 16;
    static constexpr int max_value = 9999;

    char final = 0;
    char marker = 0;     // a private marker ('?', '=', '>' or '<') before the parameters, else 0
    bool quoted = false; // held a quoted string (the key-reassignment form)
    int count = 0;       // parameters given (an empty one counts, with value -1)
    std::array<int, max_params> params{};

    // The nth parameter, or fallback when it is missing or empty.
    int param(int n, int fallback) const {
        return n < count && params[n] >= 0 ? params[n] : fallback;
    }
};

class AnsiParser {
  public:
    enum class Result { none, plain, sequence };

    // Feed one byte. plain: the byte is ordinary output (plain_byte()); sequence: a complete
    // sequence (sequence()); none: the byte was taken into or dropped with a sequence.
    Result feed(uint8_t byte);
    uint8_t plain_byte() const { return plain_; }
    const ControlSequence& sequence() const { return seq_; }

  private:
    enum class State { ground, escape, escape_intermediate, csi, quote, string, string_escape };
    static constexpr int max_quoted = 256;
    static constexpr int max_string = 4096;
    static constexpr int max_sequence = 1024;

    Result ground(uint8_t byte);
    Result escape(uint8_t byte);
    Result csi_byte(uint8_t byte);
    void start_csi();
    void add_param(int value);

    State state_ = State::ground;
    ControlSequence seq_{};
    uint8_t plain_ = 0;
    char quote_char_ = 0;
    int skipped_ = 0;
    int quoted_ = 0;
    bool in_param_ = false;
    bool seen_intermediate_ = false;
};

} // namespace pc
