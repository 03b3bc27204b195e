#include "platform/lines/telnet_session.h"

#include <libtelnet.h>

#include <algorithm>
#include <cstring>
#include <iterator>

namespace pc {

namespace {

using Side = TelnetOptions::Side;

constexpr uint8_t cr = 13;
constexpr uint8_t nul = 0;

// What we do (us) and what we let the far end do (him). Options not listed are refused.
struct Accepted {
    Side side;
    uint8_t option;
};
constexpr Accepted accepted[] = {
    {Side::us, TELNET_TELOPT_BINARY}, {Side::him, TELNET_TELOPT_BINARY},
    {Side::us, TELNET_TELOPT_SGA},    {Side::him, TELNET_TELOPT_SGA},
    {Side::him, TELNET_TELOPT_ECHO},  {Side::us, TELNET_TELOPT_TTYPE},
    {Side::us, TELNET_TELOPT_NAWS},
};

// What we ask for ourselves once the far end has shown it speaks telnet; a request that is
// already granted goes unsent.
constexpr Accepted opening_requests[] = {
    {Side::us, TELNET_TELOPT_BINARY}, {Side::him, TELNET_TELOPT_BINARY},
    {Side::us, TELNET_TELOPT_SGA},    {Side::him, TELNET_TELOPT_SGA},
    {Side::him, TELNET_TELOPT_ECHO},
};

constexpr uint8_t window_cols = 80;
constexpr uint8_t window_rows = 25;

// The reports we send when asked, whole: our window, and our terminal's type.
constexpr uint8_t naws_report[] = {TELNET_IAC,  TELNET_SB,  TELNET_TELOPT_NAWS, 0, window_cols, 0,
                                   window_rows, TELNET_IAC, TELNET_SE};
constexpr uint8_t ttype_report[] = {
    TELNET_IAC, TELNET_SB, TELNET_TELOPT_TTYPE, TELNET_TTYPE_IS, 'A', 'N',
    'S',        'I',       TELNET_IAC,          TELNET_SE};
constexpr uint8_t iac_byte = TELNET_IAC;

bool begins_telnet(uint8_t after_iac) {
    return after_iac >= TELNET_SB && after_iac <= TELNET_DONT;
}

Side side_of(uint8_t command) {
    return command == TELNET_WILL || command == TELNET_WONT ? Side::us : Side::him;
}

} // namespace

TelnetSession::TelnetSession(Sender to_network, Backlog backlog)
    : sender_(std::move(to_network)), backlog_(std::move(backlog)),
      filter_(
          [this](const uint8_t* bytes, size_t count) {
              telnet_recv(telnet_, reinterpret_cast<const char*>(bytes), count);
          },
          [this](uint8_t option) {
              // Only the questions of options we agreed to: TTYPE SEND after DO TTYPE, say.
              return (option == TELNET_TELOPT_TTYPE || option == TELNET_TELOPT_NAWS) &&
                     options_.enabled(Side::us, option);
          },
          [this](uint8_t command, uint8_t option) {
              act_on(TelnetOptions::side_received(command), option,
                     options_.received(command, option));
          }) {
    for (const Accepted& a : accepted) options_.accept(a.side, a.option);
}

TelnetSession::~TelnetSession() {
    if (telnet_) telnet_free(telnet_);
}

void TelnetSession::from_network(const uint8_t* bytes, size_t count, ByteQueue& data) {
    if (count == 0) return;
    sink_ = &data;
    if (mode_ == Mode::undecided) {
        const size_t used = look_for_telnet(bytes, count, data);
        bytes += used;
        count -= used;
    }
    if (mode_ == Mode::telnet) {
        if (count > 0) filter_.feed(bytes, count);
        service();
    }
    sink_ = nullptr;
}

// Passes bytes up to the beginning of telnet; gives how many it took. Once telnet begins, the
// IAC that began it is fed to the filter here, and the rest is left to the caller.
size_t TelnetSession::look_for_telnet(const uint8_t* bytes, size_t count, ByteQueue& data) {
    size_t i = 0;
    if (held_iac_) {
        held_iac_ = false;
        if (begins_telnet(bytes[0])) {
            begin_telnet();
            filter_.feed(&iac_byte, 1);
            return 0;
        }
        data.push_back(TELNET_IAC);
    }
    while (i < count) {
        // The bytes up to the next IAC pass as they are.
        const void* found = std::memchr(bytes + i, TELNET_IAC, count - i);
        const size_t at = found ? size_t(static_cast<const uint8_t*>(found) - bytes) : count;
        data.append(bytes + i, at - i);
        i = at;
        if (i == count) break;
        if (i + 1 == count) {
            held_iac_ = true; // the next read decides
            return count;
        }
        if (begins_telnet(bytes[i + 1])) {
            begin_telnet();
            return i;
        }
        data.push_back(bytes[i]);
        ++i;
    }
    return count;
}

void TelnetSession::release_held(ByteQueue& data) {
    if (!held_iac_) return;
    held_iac_ = false;
    data.push_back(TELNET_IAC);
}

void TelnetSession::to_network(const uint8_t* bytes, size_t count) {
    if (mode_ != Mode::telnet) {
        sender_(bytes, count);
        return;
    }
    // IAC is doubled; outside binary mode a CR takes a NUL after it. The runs up to the next of
    // them are found by memchr and go out as they are, each followed by its second byte.
    const uint8_t* at = bytes;
    const uint8_t* const end = bytes + count;
    const auto next = [end](const uint8_t* from, uint8_t byte) {
        const void* found = std::memchr(from, byte, size_t(end - from));
        return found ? static_cast<const uint8_t*>(found) : end;
    };
    const uint8_t* next_iac = next(at, TELNET_IAC);
    const uint8_t* next_cr = binary_out() ? end : next(at, cr);
    for (;;) {
        const bool iac = next_iac < next_cr;
        const uint8_t* const stop = iac ? next_iac : next_cr;
        if (stop == end) break;
        sender_(at, size_t(stop + 1 - at));
        sender_(iac ? &iac_byte : &nul, 1);
        at = stop + 1;
        (iac ? next_iac : next_cr) = next(at, *stop);
    }
    if (at < end) sender_(at, size_t(end - at));
}

void TelnetSession::begin_telnet() {
    mode_ = Mode::telnet;
    telnet_ = telnet_init(nullptr, &TelnetSession::on_event, TELNET_FLAG_PROXY, this);
    // Sent after what the far end says first (a request already granted then goes unsent),
    // at the latest by the next service.
    for (const Accepted& r : opening_requests)
        act_on(r.side, r.option, options_.request(r.side, r.option, true));
}

bool TelnetSession::room() const {
    return !backlog_ || backlog_() < control_room;
}

size_t TelnetSession::waiting_answers() const {
    return waiting_count_ + (ttype_waiting_ ? 1 : 0) + (naws_waiting_ ? 1 : 0);
}

void TelnetSession::queue_negotiation(uint8_t command, uint8_t option) {
    // A newer answer for the same side of an option replaces one not yet sent, in its place.
    const size_t side = size_t(side_of(command));
    uint8_t& slot = waiting_command_[side][option];
    if (slot == 0) waiting_[waiting_count_++] = uint16_t(side << 8 | option);
    slot = command;
}

void TelnetSession::act_on(Side side, uint8_t option, TelnetOptions::Outcome outcome) {
    if (outcome.changed && outcome.enabled && side == Side::us && option == TELNET_TELOPT_NAWS)
        naws_waiting_ = true;
    if (outcome.send != 0) queue_negotiation(outcome.send, option);
}

void TelnetSession::service() {
    if (!telnet_ || !room() || waiting_answers() == 0) return;
    // Everything waiting goes to the network in one piece, negotiations first: a NAWS report
    // follows the WILL NAWS it belongs to.
    static_assert(sizeof naws_report + sizeof ttype_report <= report_room);
    uint8_t* out = answers_.data();
    for (size_t i = 0; i < waiting_count_; ++i) {
        const uint8_t option = uint8_t(waiting_[i]);
        uint8_t& command = waiting_command_[waiting_[i] >> 8][option];
        out[0] = TELNET_IAC;
        out[1] = command;
        out[2] = option;
        out += 3;
        command = 0;
    }
    waiting_count_ = 0;
    if (naws_waiting_) {
        naws_waiting_ = false;
        if (options_.enabled(Side::us, TELNET_TELOPT_NAWS))
            out = std::copy(std::begin(naws_report), std::end(naws_report), out);
    }
    if (ttype_waiting_) {
        ttype_waiting_ = false;
        if (options_.enabled(Side::us, TELNET_TELOPT_TTYPE))
            out = std::copy(std::begin(ttype_report), std::end(ttype_report), out);
    }
    if (out != answers_.data()) sender_(answers_.data(), size_t(out - answers_.data()));
}

void TelnetSession::on_event(telnet_t*, telnet_event_t* event, void* self) {
    static_cast<TelnetSession*>(self)->handle(*event);
}

void TelnetSession::handle(telnet_event_t& ev) {
    switch (ev.type) {
    case TELNET_EV_DATA:
        data_in(reinterpret_cast<const uint8_t*>(ev.data.buffer), ev.data.size);
        break;
    case TELNET_EV_SEND:
        sender_(reinterpret_cast<const uint8_t*>(ev.data.buffer), ev.data.size);
        break;
    case TELNET_EV_TTYPE:
        if (ev.ttype.cmd == TELNET_TTYPE_SEND) ttype_waiting_ = true;
        break;
    default:
        // Other commands (GA, NOP, AYT...), the subnegotiations the filter let through
        // (TTYPE is handled above), and protocol warnings: nothing for the program. The
        // negotiations never come this way: the filter hands them to the options itself.
        break;
    }
}

void TelnetSession::data_in(const uint8_t* bytes, size_t count) {
    if (sink_ == nullptr || count == 0) return;
    if (binary_in()) {
        sink_->append(bytes, count);
        after_cr_ = bytes[count - 1] == cr;
        return;
    }
    // Outside binary mode a NUL right after a CR is dropped; everything else passes, in runs up
    // to the next NUL.
    for (size_t i = 0; i < count;) {
        const void* found = std::memchr(bytes + i, nul, count - i);
        const size_t at = found ? size_t(static_cast<const uint8_t*>(found) - bytes) : count;
        if (at > i) {
            sink_->append(bytes + i, at - i);
            after_cr_ = bytes[at - 1] == cr;
        }
        if (at == count) break;
        if (!after_cr_) sink_->push_back(nul);
        after_cr_ = false;
        i = at + 1;
    }
}

} // namespace pc
