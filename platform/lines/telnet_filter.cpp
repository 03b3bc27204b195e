#include "platform/lines/telnet_filter.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/lines/telnet_options.h"

namespace pc {

using namespace telnet_cmd;

namespace {

// Where the next IAC from at on stands, or end.
const uint8_t* next_iac(const uint8_t* at, const uint8_t* end) {
    const void* found = std::memchr(at, iac, size_t(end - at));
    return found ? static_cast<const uint8_t*>(found) : end;
}

} // namespace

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
    // Room for a read's worth of commands and short runs, made at the first feed.
    if (run_.capacity() == 0) run_.reserve(256);
    const uint8_t* const end = bytes + count;
    for (const uint8_t* at = bytes; at < end;) {
        // Data and a subnegotiation's content come in runs up to the next IAC, taken whole.
        if (state_ == State::data) {
            const uint8_t* stop = next_iac(at, end);
            run_.insert(run_.end(), at, stop);
            at = stop;
            if (at < end) {
                state_ = State::iac;
                ++at;
            }
            continue;
        }
        if (state_ == State::sb_data) {
            const uint8_t* stop = next_iac(at, end);
            const size_t n = size_t(stop - at);
            // Past the limit only the length is counted: the subnegotiation is dropped anyway.
            const size_t room =
                sb_length_ < max_subnegotiation ? max_subnegotiation - sb_length_ : 0;
            sb_.insert(sb_.end(), at, at + std::min(n, room));
            if (n > room) sb_too_long_ = true;
            sb_length_ += n;
            at = stop;
            if (at < end) {
                state_ = State::sb_iac;
                ++at;
            }
            continue;
        }
        const uint8_t b = *at++;
        switch (state_) {
        case State::data:
        case State::sb_data: break; // taken above
        case State::iac: command_after_iac(b); break;
        case State::option:
            run_.push_back(b);
            state_ = State::data;
            break;
        case State::sb_option:
            sb_.push_back(b);
            state_ = State::sb_data;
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
