#include "platform/lines/telnet_filter.h"

#include <utility>

#include "platform/lines/telnet_options.h"

namespace pc {

using namespace telnet_cmd;

TelnetFilter::TelnetFilter(Pass pass, Agreed agreed)
    : pass_(std::move(pass)), agreed_(std::move(agreed)) {}

void TelnetFilter::flush_run() {
    if (run_.empty()) return;
    pass_(run_.data(), run_.size());
    run_.clear();
}

void TelnetFilter::end_subnegotiation(bool whole) {
    const uint8_t option = sb_[2];
    flush_run();
    if (whole && !sb_too_long_ && agreed_(option)) {
        sb_.push_back(iac);
        sb_.push_back(se);
        pass_(sb_.data(), sb_.size());
    } else {
        ++dropped_;
    }
    sb_.clear();
    sb_length_ = 0;
    sb_too_long_ = false;
}

// The byte after an IAC outside a subnegotiation.
void TelnetFilter::command_after_iac(uint8_t byte) {
    if (byte == sb) {
        sb_ = {iac, sb};
        state_ = State::sb_option;
        return;
    }
    run_.push_back(iac);
    run_.push_back(byte);
    state_ = byte >= will && byte <= dont ? State::option : State::data;
}

void TelnetFilter::feed(const uint8_t* bytes, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        const uint8_t b = bytes[i];
        switch (state_) {
        case State::data:
            if (b == iac) {
                state_ = State::iac;
            } else {
                run_.push_back(b);
            }
            break;
        case State::iac: command_after_iac(b); break;
        case State::option:
            run_.push_back(b);
            state_ = State::data;
            break;
        case State::sb_option:
            sb_.push_back(b);
            state_ = State::sb_data;
            break;
        case State::sb_data:
            if (b == iac) {
                state_ = State::sb_iac;
                break;
            }
            // Past the limit only the length is counted: the subnegotiation is dropped anyway.
            if (++sb_length_ > max_subnegotiation) {
                sb_too_long_ = true;
            } else {
                sb_.push_back(b);
            }
            break;
        case State::sb_iac:
            if (b == se) {
                end_subnegotiation(true);
                state_ = State::data;
            } else if (b == iac) {
                if (++sb_length_ > max_subnegotiation) {
                    sb_too_long_ = true;
                } else {
                    sb_.push_back(iac);
                    sb_.push_back(iac);
                }
                state_ = State::sb_data;
            } else {
                // A command inside a subnegotiation breaks it off; the command stands.
                end_subnegotiation(false);
                command_after_iac(b);
            }
            break;
        }
    }
    flush_run();
}

} // namespace pc
