// The server side of the telnet protocol, small and self-contained.
//
// The board opens with WILL ECHO, WILL SGA, DO BINARY and WILL BINARY: it echoes what matters
// itself, goes without go-ahead and is binary both ways, so code page 437 art and any key pass
// unchanged. Option requests from the client are answered by the rules of RFC 1143 in
// miniature: an answer to our own request is never answered again, an option we do not
// support is refused once and later requests for it are ignored, so no exchange can loop.
// Subnegotiations are skipped without being stored. IAC IAC is the data byte 255.
//
// Line ends: CR LF and CR NUL from the client become one CR; a lone LF also becomes CR, so a
// raw client that sends LF alone can play too. With telnet off (a plain stdio caller) only the
// line-end rule applies and byte 255 is ordinary data.
#pragma once

#include "sim/text.h"

#include <array>
#include <string>
#include <string_view>

namespace sim {

namespace telnet {
inline constexpr unsigned char iac = 255, dont = 254, do_ = 253, wont = 252, will = 251, sb = 250,
                               se = 240;
inline constexpr unsigned char binary = 0, echo = 1, sga = 3;
} // namespace telnet

class TelnetServer {
  public:
    explicit TelnetServer(bool telnet) : telnet_(telnet) {}

    // Appends the board's opening negotiation to `wire` (nothing with telnet off).
    void opening(Text& wire);
    // What a byte from the client makes: a data byte (0 to 255), or none.
    static constexpr int no_data = -1;
    // Takes one byte from the client and returns the data byte it makes, if any; answers to the
    // client's requests are appended to `replies`.
    // Inline: most bytes are data, and take no call.
    [[gnu::always_inline]] int decode(unsigned char byte, Text& replies) {
        if (telnet_ && (state_ != State::Data || byte == telnet::iac) && !command(byte, replies))
            return no_data;
        const bool was_after_cr = after_cr_;
        after_cr_ = byte == '\r';
        if (was_after_cr && (byte == '\n' || byte == '\0')) return no_data;
        return byte == '\n' ? '\r' : byte;
    }
    // Whether the next byte may append an answer to `replies` (it ends a negotiation).
    bool answers_next() const { return state_ == State::Verb; }
    // Appends `text` to `wire` as it must go out (IAC doubled with telnet on).
    void encode(std::string_view text, Text& wire) const;
    // Makes the text that `wire` holds from `from` on go out as it must (IAC doubled with telnet
    // on), in place: the board's text is said straight into the line's buffer.
    void encode_in_place(Text& wire, std::size_t from) const;

    bool local_enabled(unsigned char option) const { return local_[option].enabled; }
    bool remote_enabled(unsigned char option) const { return remote_[option].enabled; }

  private:
    struct OptionState {
        bool enabled = false;
        bool asked = false;   // we sent our request and wait for its answer
        bool refused = false; // unsupported: refused once, further requests ignored
    };
    enum class State { Data, Iac, Verb, Sub, SubIac };

    // Takes a byte of a telnet command (or the IAC that begins one): true when it makes the data
    // byte 255 (IAC IAC).
    bool command(unsigned char byte, Text& replies);
    void on_verb(unsigned char verb, unsigned char option, Text& replies);
    static void send(Text& replies, unsigned char verb, unsigned char option);

    bool telnet_;
    State state_ = State::Data;
    unsigned char verb_ = 0;
    bool after_cr_ = false;
    std::array<OptionState, 256> local_{};  // options the board performs (WILL/WONT)
    std::array<OptionState, 256> remote_{}; // options the client performs (DO/DONT)
};

} // namespace sim
