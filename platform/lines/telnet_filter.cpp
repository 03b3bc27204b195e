#include "platform/lines/telnet_filter.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/lines/telnet_options.h"

namespace pc {

using namespace telnet_cmd;

namespace {

// Where the next IAC from at on stands, or end. Between the commands of a negotiation the runs
// are a byte or two: the first bytes are looked at here, and only a longer run goes to memchr.
const uint8_t* next_iac(const uint8_t* at, const uint8_t* end) {
    const uint8_t* const near_end = size_t(end - at) < 8 ? end : at + 8;
    for (; at < near_end; ++at) {
        if (*at == iac) return at;
    }
    if (at == end) return end;
    const void* found = std::memchr(at, iac, size_t(end - at));
    return found ? static_cast<const uint8_t*>(found) : end;
}

} // namespace

TelnetFilter::TelnetFilter(Pass pass, Agreed agreed, Negotiation negotiation)
    : pass_(std::move(pass)), agreed_(std::move(agreed)), negotiation_(std::move(negotiation)) {}

void TelnetFilter::pass_span(const uint8_t* end) {
    if (span_ && end > span_) pass_(span_, size_t(end - span_));
    span_ = nullptr;
}

void TelnetFilter::end_subnegotiation(bool whole) {
    const uint8_t option = sb_[2];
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

// The byte after an IAC outside a subnegotiation, at byte in this read.
void TelnetFilter::command_after_iac(const uint8_t* byte) {
    if (*byte == sb) {
        // What came before passes now, so an agreement in the same read counts at the end.
        if (iac_in_span_) pass_span(byte - 1);
        iac_in_span_ = false;
        // Room for a usual subnegotiation at once, so the first does not grow it step by step.
        if (sb_.capacity() == 0) sb_.reserve(usual_subnegotiation);
        sb_ = {iac, sb};
        state_ = State::sb_option;
        return;
    }
    if (*byte >= will && *byte <= dont) {
        // What came before passes; the negotiation itself goes on once its option is here.
        if (iac_in_span_) pass_span(byte - 1);
        iac_in_span_ = false;
        command_ = *byte;
        state_ = State::option;
        return;
    }
    if (!iac_in_span_) {
        pass_(&iac, 1);
        span_ = byte;
    }
    iac_in_span_ = false;
    state_ = State::data;
}

void TelnetFilter::feed(const uint8_t* bytes, size_t count) {
    const uint8_t* const end = bytes + count;
    span_ = nullptr;
    iac_in_span_ = false;
    for (const uint8_t* at = bytes; at < end;) {
        // Data and a subnegotiation's content come in runs up to the next IAC, taken whole.
        if (state_ == State::data) {
            if (!span_) span_ = at;
            // A command whole in this read, other than SB, is taken here: a negotiation ends
            // the run before it and goes on as such, another command passes with the data around
            // it. Only an SB, or a command the read's end cuts, leaves this loop.
            for (;;) {
                at = next_iac(at, end);
                if (end - at < 3 || at[1] == sb) break;
                if (at[1] >= will && at[1] <= dont) {
                    pass_span(at);
                    negotiation_(at[1], at[2]);
                    at += 3;
                    span_ = at;
                } else {
                    at += 2;
                }
            }
            if (at < end) {
                state_ = State::iac;
                iac_in_span_ = true;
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
        const uint8_t* const here = at++;
        const uint8_t b = *here;
        switch (state_) {
        case State::data:
        case State::sb_data: break; // taken above
        case State::iac: command_after_iac(here); break;
        case State::option:
            negotiation_(command_, b);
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
                command_after_iac(here);
            }
            break;
        }
    }
    // An IAC that ended the read waits for its command.
    pass_span(state_ == State::iac && iac_in_span_ ? end - 1 : end);
    iac_in_span_ = false;
}

} // namespace pc
