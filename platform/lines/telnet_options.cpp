#include "platform/lines/telnet_options.h"

#include <utility>

namespace pc {

void TelnetOptions::accept(Side side, uint8_t option) {
    state(side, option).acceptable = true;
}

bool TelnetOptions::enabled(Side side, uint8_t option) const {
    return states_[size_t(side)][option].q == Q::yes;
}

uint8_t TelnetOptions::command_for(Side side, bool enable) {
    using namespace telnet_cmd;
    return side == Side::us ? (enable ? will : wont) : (enable ? do_ : dont);
}

TelnetOptions::Side TelnetOptions::side_received(uint8_t command) {
    using namespace telnet_cmd;
    return command == will || command == wont ? Side::him : Side::us;
}

// The state becomes q; a change between on and off counts towards the option's limit. The
// outcome so far, with the change, comes back by value (kept in registers, not in the frame).
TelnetOptions::Outcome TelnetOptions::settle(Side side, uint8_t option, Q q) {
    State& s = state(side, option);
    const bool was_on = s.q == Q::yes;
    s.q = q;
    const bool on = q == Q::yes;
    if (was_on == on) return {};
    if (changes_[option] <= max_changes) ++changes_[option];
    return {.send = 0, .changed = true, .enabled = on};
}

TelnetOptions::Outcome TelnetOptions::received(uint8_t command, uint8_t option) {
    using namespace telnet_cmd;
    Outcome outcome;
    if (held(option)) return outcome;
    const Side side = side_received(command);
    const bool positive = command == will || command == do_;
    State& s = state(side, option);
    if (positive) {
        switch (s.q) {
        case Q::no:
            if (s.acceptable) {
                outcome = settle(side, option, Q::yes);
                outcome.send = command_for(side, true);
            } else {
                outcome.send = command_for(side, false);
            }
            break;
        case Q::yes: break; // already on: an acknowledgement, never answered
        case Q::want_no:
            // Our "no" was answered "yes": an error by the far end, taken as its last word;
            // with "yes" queued behind it, that is what we wanted anyway.
            outcome = settle(side, option, s.opposite ? Q::yes : Q::no);
            s.opposite = false;
            break;
        case Q::want_yes:
            if (s.opposite) {
                s.q = Q::want_no;
                s.opposite = false;
                outcome.send = command_for(side, false);
            } else {
                outcome = settle(side, option, Q::yes);
            }
            break;
        }
        return outcome;
    }
    switch (s.q) {
    case Q::no: break;
    case Q::yes:
        outcome = settle(side, option, Q::no);
        outcome.send = command_for(side, false);
        break;
    case Q::want_no:
        if (s.opposite) {
            s.q = Q::want_yes;
            s.opposite = false;
            outcome.send = command_for(side, true);
        } else {
            outcome = settle(side, option, Q::no);
        }
        break;
    case Q::want_yes:
        outcome = settle(side, option, Q::no);
        s.opposite = false;
        break;
    }
    return outcome;
}

TelnetOptions::Outcome TelnetOptions::request(Side side, uint8_t option, bool enable) {
    Outcome outcome;
    if (held(option)) return outcome;
    State& s = state(side, option);
    if (enable && !s.acceptable) return outcome;
    switch (s.q) {
    case Q::no:
        if (enable) {
            s.q = Q::want_yes;
            outcome.send = command_for(side, true);
        }
        break;
    case Q::yes:
        if (!enable) {
            s.q = Q::want_no;
            outcome.send = command_for(side, false);
        }
        break;
    case Q::want_no: s.opposite = enable; break;
    case Q::want_yes: s.opposite = !enable; break;
    }
    return outcome;
}

} // namespace pc
