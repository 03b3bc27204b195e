// The state of every telnet option on both sides of a connection, kept by the Q method of
// RFC 1143: each side of each option is NO, YES, WANTNO or WANTYES, with a queued opposite wish,
// so that a request is sent only when it changes something and an acknowledgement is never
// answered. A far end can still make an option flip for ever by acknowledging acknowledgements
// while the two sides' states cross; so an option whose state has changed more than
// max_changes times in a connection is held where it is, and later commands for it are ignored.
//
// "us" is what we do (the far end's DO and DONT, our WILL and WONT), "him" what the far end does
// (its WILL and WONT, our DO and DONT). What is sent goes out through the Send given; the owner
// decides when it reaches the network.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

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

    // A command to send: WILL, WONT, DO or DONT for an option.
    using Send = std::function<void(uint8_t command, uint8_t option)>;
    // An option came on or went off on one side.
    using Changed = std::function<void(Side, uint8_t option, bool enabled)>;

    TelnetOptions(Send send, Changed changed);

    // What we agree to when asked: "us" options we will do, "him" options we let the far end do.
    void accept(Side side, uint8_t option);
    // WILL, WONT, DO or DONT from the far end.
    void received(uint8_t command, uint8_t option);
    // Our own wish for an option (refused options are never asked for).
    void request(Side side, uint8_t option, bool enable);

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
    void settle(Side side, uint8_t option, Q q);
    void send(Side side, uint8_t option, bool enable);

    Send send_;
    Changed changed_;
    std::array<std::array<State, 256>, 2> states_{};
    std::array<uint8_t, 256> changes_{};
};

} // namespace pc
