// The state of every telnet option on both sides of a connection, kept by the Q method of
// RFC 1143: each side of each option is NO, YES, WANTNO or WANTYES, with a queued opposite wish,
// so that a request is sent only when it changes something and an acknowledgement is never
// answered. A far end can still make an option flip for ever by acknowledging acknowledgements
// while the two sides' states cross; so an option whose state has changed more than
// max_changes times in a connection is held where it is, and later commands for it are ignored.
//
// "us" is what we do (the far end's DO and DONT, our WILL and WONT), "him" what the far end does
// (its WILL and WONT, our DO and DONT). A command received and a wish of ours each come to an
// Outcome: at most one command to send, and whether the option came on or went off; the owner
// sends it when it sees fit and acts on the change, with no call back into it from here.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace pc {

namespace telnet_cmd {
inline constexpr uint8_t se = 240;
inline constexpr uint8_t sb = 250;
inline constexpr uint8_t will = 251;
inline constexpr uint8_t wont = 252;
inline constexpr uint8_t do_ = 253;
inline constexpr uint8_t dont = 254;
inline constexpr uint8_t iac = 255;
} // namespace telnet_cmd

class TelnetOptions {
  public:
    enum class Side : uint8_t { us, him };
    static constexpr int max_changes = 20;

    // What a command or a wish comes to, for its option and side.
    struct Outcome {
        uint8_t send = 0;     // WILL, WONT, DO or DONT to send for the option; 0: nothing
        bool changed = false; // the option came on or went off
        bool enabled = false; // and is now on
    };

    // What we agree to when asked: "us" options we will do, "him" options we let the far end do.
    void accept(Side side, uint8_t option);
    // WILL, WONT, DO or DONT from the far end.
    Outcome received(uint8_t command, uint8_t option);
    // Our own wish for an option (refused options are never asked for).
    Outcome request(Side side, uint8_t option, bool enable);
    // The side a command from the far end is about: WILL and WONT are what it does.
    static Side side_received(uint8_t command);

    bool enabled(Side side, uint8_t option) const;
    bool held(uint8_t option) const { return changes_[option] > max_changes; }

  private:
    enum class Q : uint8_t { no, yes, want_no, want_yes };
    struct State {
        Q q = Q::no;
        bool opposite = false; // the other wish is queued behind the one in flight
        bool acceptable = false;
    };

    State& state(Side side, uint8_t option) { return states_[size_t(side)][option]; }
    Outcome settle(Side side, uint8_t option, Q q);
    static uint8_t command_for(Side side, bool enable);

    std::array<std::array<State, 256>, 2> states_{};
    std::array<uint8_t, 256> changes_{};
};

} // namespace pc
