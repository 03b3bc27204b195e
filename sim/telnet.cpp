/*
 * Takes telnet commands out of the client's bytes, answers option requests and doubles byte 255 in
 * what goes out. decode hands command the bytes that belong to a command, and state_ keeps the
 * position between calls, so a command may arrive split over several reads. A finished verb and
 * option go to on_verb, which updates the option tables and appends a reply where one is due.
 * opening needs to run before client bytes are decoded, as its asked flags tell on_verb which
 * requests are answers.
 */
#include "sim/telnet.h"

namespace sim {

namespace {

bool supported_local(unsigned char option) {
    return option == telnet::binary || option == telnet::echo || option == telnet::sga;
}
bool supported_remote(unsigned char option) {
    return option == telnet::binary || option == telnet::sga;
}

} // namespace

void TelnetServer::send(Text& replies, unsigned char verb, unsigned char option) {
    const char command[] = {static_cast<char>(telnet::iac), static_cast<char>(verb),
                            static_cast<char>(option)};
    replies.append(command, sizeof command);
}

void TelnetServer::opening(Text& wire) {
    if (!telnet_) return;
    send(wire, telnet::will, telnet::echo);
    send(wire, telnet::will, telnet::sga);
    send(wire, telnet::do_, telnet::binary);
    send(wire, telnet::will, telnet::binary);
    local_[telnet::echo].asked = local_[telnet::sga].asked = local_[telnet::binary].asked = true;
    remote_[telnet::binary].asked = true;
}

void TelnetServer::on_verb(unsigned char verb, unsigned char option, Text& replies) {
    // DO and DONT speak of what the board does, WILL and WONT of what the client does, hence the
    // two tables.
    const bool for_local = verb == telnet::do_ || verb == telnet::dont;
    const bool wanted = verb == telnet::do_ || verb == telnet::will;
    OptionState& state = for_local ? local_[option] : remote_[option];
    const bool supported = for_local ? supported_local(option) : supported_remote(option);
    const unsigned char agree = for_local ? telnet::will : telnet::do_;
    const unsigned char refuse = for_local ? telnet::wont : telnet::dont;

    if (wanted) {
        if (!supported) {
            if (!state.refused) send(replies, refuse, option);
            state.refused = true;
        } else if (!state.enabled) {
            // After opening, the client's DO ECHO finds asked set and gets no reply; a DO ECHO
            // that comes after a later DONT ECHO finds it clear and gets WILL ECHO.
            if (!state.asked) send(replies, agree, option);
            state.enabled = true;
        }
        state.asked = false;
        return;
    }
    // The client turns it off, or refuses our request.
    if (state.enabled) {
        state.enabled = false;
        if (!state.asked) send(replies, refuse, option);
    }
    state.asked = false;
}

bool TelnetServer::command(unsigned char byte, Text& replies) {
    switch (state_) {
    case State::Data: state_ = State::Iac; return false; // an IAC
    case State::Iac:
        state_ = State::Data;
        if (byte == telnet::iac) return true; // the data byte 255
        // Only 251 to 254 pass this test, as 255 has returned above; an option byte follows each
        // of these verbs.
        if (byte >= telnet::will) {
            verb_ = byte;
            state_ = State::Verb;
        } else if (byte == telnet::sb) {
            state_ = State::Sub;
        }
        return false; // NOP, GA, AYT and the like mean nothing to the board
    case State::Verb:
        state_ = State::Data;
        on_verb(verb_, byte, replies);
        return false;
    case State::Sub:
        if (byte == telnet::iac) state_ = State::SubIac;
        return false;
    // Only SE after an IAC ends a subnegotiation; a doubled IAC inside it goes back to skipping.
    case State::SubIac: state_ = byte == telnet::se ? State::Data : State::Sub; return false;
    }
    return false;
}

// A run of text at a time: the board's screens are long and hold an IAC seldom.
void TelnetServer::encode(std::string_view text, Text& wire) const {
    const char iac = static_cast<char>(telnet::iac);
    if (!telnet_) {
        wire += text;
        return;
    }
    for (size_t at = 0; at < text.size();) {
        const size_t found = text.find(iac, at);
        // The run includes the IAC found, and a second one is added after it: a, 255, b goes out
        // as a, 255, 255, b.
        const size_t end = found == std::string_view::npos ? text.size() : found + 1;
        wire += text.substr(at, end - at);
        if (found != std::string_view::npos) wire += iac;
        at = end;
    }
}

// The board's text seldom holds an IAC: mostly the text stays as it is, unread but for the search.
void TelnetServer::encode_in_place(Text& wire, std::size_t from) const {
    if (!telnet_) return;
    const std::size_t found = wire.view().find(static_cast<char>(telnet::iac), from);
    if (found == std::string_view::npos) return;
    // Copied first, because encode appends to the very buffer it would be reading. from must lie
    // past bytes already encoded, or their IACs would be doubled again.
    const std::string rest(wire.view().substr(found));
    wire.truncate(found);
    encode(rest, wire);
}

} // namespace sim
