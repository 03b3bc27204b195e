#include "platform/lines/telnet_options.h"

#include <utility>

namespace pc {

TelnetOptions::TelnetOptions(Send send, Changed changed)
    : send_(std::move(send)), changed_(std::move(changed)) {}

void TelnetOptions::accept(Side side, uint8_t option) {
    state(side, option).acceptable = true;
}

bool TelnetOptions::enabled(Side side, uint8_t option) const {
    return states_[size_t(side)][option].q == Q::yes;
}

void TelnetOptions::send(Side side, uint8_t option, bool enable) {
    using namespace telnet_cmd;
    const uint8_t command = side == Side::us ? (enable ? will : wont) : (enable ? do_ : dont);
    send_(command, option);
}

// The state becomes q; a change between on and off counts towards the option's limit.
void TelnetOptions::settle(Side side, uint8_t option, Q q) {
    State& s = state(side, option);
    const bool was_on = s.q == Q::yes;
    s.q = q;
    const bool on = q == Q::yes;
    if (was_on == on) return;
    if (changes_[option] <= max_changes) ++changes_[option];
    if (changed_) changed_(side, option, on);
}

void TelnetOptions::received(uint8_t command, uint8_t option) {
    using namespace telnet_cmd;
    if (held(option)) return;
    const Side side = command == will || command == wont ? Side::him : Side::us;
    const bool positive = command == will || command == do_;
    State& s = state(side, option);
    if (positive) {
        switch (s.q) {
        case Q::no:
            if (s.acceptable) {
                settle(side, option, Q::yes);
                send(side, option, true);
            } else {
                send(side, option, false);
            }
            break;
        case Q::yes: break; // already on: an acknowledgement, never answered
        case Q::want_no:
            // Our "no" was answered "yes": an error by the far end, taken as its last word;
            // with "yes" queued behind it, that is what we wanted anyway.
            settle(side, option, s.opposite ? Q::yes : Q::no);
            s.opposite = false;
            break;
        case Q::want_yes:
            if (s.opposite) {
                s.q = Q::want_no;
                s.opposite = false;
                send(side, option, false);
            } else {
                settle(side, option, Q::yes);
            }
            break;
        }
        return;
    }
    switch (s.q) {
    case Q::no: break;
    case Q::yes:
        settle(side, option, Q::no);
        send(side, option, false);
        break;
    case Q::want_no:
        if (s.opposite) {
            s.q = Q::want_yes;
            s.opposite = false;
            send(side, option, true);
        } else {
            settle(side, option, Q::no);
        }
        break;
    case Q::want_yes:
        settle(side, option, Q::no);
        s.opposite = false;
        break;
    }
}

void TelnetOptions::request(Side side, uint8_t option, bool enable) {
    if (held(option)) return;
    State& s = state(side, option);
    if (enable && !s.acceptable) return;
    switch (s.q) {
    case Q::no:
        if (enable) {
            s.q = Q::want_yes;
            send(side, option, true);
        }
        break;
    case Q::yes:
        if (!enable) {
            s.q = Q::want_no;
            send(side, option, false);
        }
        break;
    case Q::want_no: s.opposite = enable; break;
    case Q::want_yes: s.opposite = !enable; break;
    }
}

} // namespace pc
