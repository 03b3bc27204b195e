// What of the far end's telnet stream may reach libtelnet. The library acts on every
// subnegotiation it sees: it starts inflating the stream at a COMPRESS2 start whatever was agreed,
// and it turns the rest of a subnegotiation longer than its buffer into data. So the filter
// follows the IAC and SB state across reads and drops, whole, every subnegotiation of an option
// that has not been agreed, every one longer than max_subnegotiation, and every one broken off by
// a command other than IAC SE; what follows its end is the stream as usual. A negotiation (IAC
// WILL, WONT, DO or DONT and its option) it hands on as such, in its place among what passes, so
// libtelnet never parses one only to report it back. Everything else passes in order, untouched:
// in runs of the bytes as they came, so nothing is copied but the subnegotiations held until
// their end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace pc {

class TelnetFilter {
  public:
    // libtelnet's subnegotiation buffer holds 16,384 bytes; longer ones it cannot keep whole.
    static constexpr size_t max_subnegotiation = 16383;
    // The room held for the first subnegotiation (TTYPE SEND and the like are a few bytes).
    static constexpr size_t usual_subnegotiation = 64;

    // Bytes that may go on to libtelnet, in order.
    using Pass = std::function<void(const uint8_t*, size_t)>;
    // Whether a subnegotiation of this option has been agreed, asked once it ends (after the
    // bytes before it have passed, so negotiation in the same read counts).
    using Agreed = std::function<bool(uint8_t option)>;
    // A negotiation received: WILL, WONT, DO or DONT, and its option.
    using Negotiation = std::function<void(uint8_t command, uint8_t option)>;

    TelnetFilter(Pass pass, Agreed agreed, Negotiation negotiation);

    void feed(const uint8_t* bytes, size_t count);

    // Subnegotiations dropped so far.
    size_t dropped() const { return dropped_; }

  private:
    enum class State { data, iac, option, sb_option, sb_data, sb_iac };
    void pass_span(const uint8_t* end);
    void end_subnegotiation(bool whole);
    void command_after_iac(const uint8_t* byte);

    Pass pass_;
    Agreed agreed_;
    Negotiation negotiation_;
    State state_ = State::data;
    uint8_t command_ = 0; // in State::option: the negotiation waiting for its option
    // During a feed: where the bytes of this read that pass as they came begin (nullptr: none
    // yet), and whether the IAC just seen is among them (false: it ended an earlier read, or a
    // subnegotiation's content, and passes on its own once its command shows it is no SB).
    const uint8_t* span_ = nullptr;
    bool iac_in_span_ = false;
    std::vector<uint8_t> sb_; // the subnegotiation so far, as received (IAC SB option ...)
    size_t sb_length_ = 0;    // its content's length, IAC IAC counted once
    bool sb_too_long_ = false;
    size_t dropped_ = 0;
};

} // namespace pc
