#include "platform/lines/telnet_session.h"

#include <libtelnet.h>

#include <vector>

namespace pc {

namespace {

constexpr uint8_t iac = TELNET_IAC;
constexpr uint8_t cr = 13;
constexpr uint8_t nul = 0;

// What we do (us) and what we let the far end do (him). Options not listed are refused.
const telnet_telopt_t options[] = {
    {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO}, {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_ECHO, TELNET_WONT, TELNET_DO},   {TELNET_TELOPT_TTYPE, TELNET_WILL, TELNET_DONT},
    {TELNET_TELOPT_NAWS, TELNET_WILL, TELNET_DONT}, {-1, 0, 0},
};

// What we ask for ourselves once the far end has shown it speaks telnet; the option state makes
// a request that is already granted go unsent.
struct Request {
    unsigned char command;
    unsigned char option;
};
constexpr Request opening_requests[] = {
    {TELNET_WILL, TELNET_TELOPT_BINARY}, {TELNET_DO, TELNET_TELOPT_BINARY},
    {TELNET_WILL, TELNET_TELOPT_SGA},    {TELNET_DO, TELNET_TELOPT_SGA},
    {TELNET_DO, TELNET_TELOPT_ECHO},
};

constexpr uint8_t window_cols = 80;
constexpr uint8_t window_rows = 25;

bool opens_command(uint8_t byte) {
    return byte >= TELNET_SB && byte <= TELNET_DONT;
}

} // namespace

TelnetSession::TelnetSession(Sender to_network) : sender_(std::move(to_network)) {}

TelnetSession::~TelnetSession() {
    if (telnet_) telnet_free(telnet_);
}

void TelnetSession::from_network(const uint8_t* bytes, size_t count, std::deque<uint8_t>& data) {
    if (count == 0) return;
    sink_ = &data;
    if (mode_ == Mode::undecided) {
        if (held_iac_ || bytes[0] == iac) {
            size_t next = held_iac_ ? 0 : 1;
            if (next >= count) {
                held_iac_ = true; // wait for the byte after it
                sink_ = nullptr;
                return;
            }
            if (opens_command(bytes[next])) {
                begin_telnet();
                if (held_iac_) {
                    const char lone = char(iac);
                    telnet_recv(telnet_, &lone, 1);
                }
            } else {
                mode_ = Mode::raw;
                if (held_iac_) data.push_back(iac);
            }
            held_iac_ = false;
        } else {
            mode_ = Mode::raw;
        }
    }
    if (mode_ == Mode::raw) {
        data.insert(data.end(), bytes, bytes + count);
    } else {
        telnet_recv(telnet_, reinterpret_cast<const char*>(bytes), count);
        if (!requested_) {
            // After the far end's opening, so what it offered already is not asked for again.
            requested_ = true;
            for (const auto& r : opening_requests) telnet_negotiate(telnet_, r.command, r.option);
        }
    }
    sink_ = nullptr;
}

void TelnetSession::to_network(const uint8_t* bytes, size_t count) {
    if (mode_ != Mode::telnet) {
        sender_(bytes, count);
        return;
    }
    // telnet_send doubles IAC; a CR outside binary mode takes a NUL after it.
    size_t start = 0;
    for (size_t i = 0; i < count; ++i) {
        if (bytes[i] != cr || local_binary_) continue;
        telnet_send(telnet_, reinterpret_cast<const char*>(bytes + start), i + 1 - start);
        const char pad = char(nul);
        telnet_send(telnet_, &pad, 1);
        start = i + 1;
    }
    if (start < count)
        telnet_send(telnet_, reinterpret_cast<const char*>(bytes + start), count - start);
}

void TelnetSession::begin_telnet() {
    mode_ = Mode::telnet;
    telnet_ = telnet_init(options, &TelnetSession::on_event, 0, this);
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
    case TELNET_EV_WILL:
        if (ev.neg.telopt == TELNET_TELOPT_BINARY) remote_binary_ = true;
        break;
    case TELNET_EV_WONT:
        if (ev.neg.telopt == TELNET_TELOPT_BINARY) remote_binary_ = false;
        break;
    case TELNET_EV_DO:
        if (ev.neg.telopt == TELNET_TELOPT_BINARY) local_binary_ = true;
        if (ev.neg.telopt == TELNET_TELOPT_NAWS) {
            const char size[4] = {0, char(window_cols), 0, char(window_rows)};
            telnet_subnegotiation(telnet_, TELNET_TELOPT_NAWS, size, sizeof size);
        }
        break;
    case TELNET_EV_DONT:
        if (ev.neg.telopt == TELNET_TELOPT_BINARY) local_binary_ = false;
        break;
    case TELNET_EV_TTYPE:
        if (ev.ttype.cmd == TELNET_TTYPE_SEND) telnet_ttype_is(telnet_, "ANSI");
        break;
    default:
        // Other commands (GA, NOP, AYT...), subnegotiations of refused options, and protocol
        // warnings: nothing for the program.
        break;
    }
}

void TelnetSession::data_in(const uint8_t* bytes, size_t count) {
    if (sink_ == nullptr) return;
    for (size_t i = 0; i < count; ++i) {
        uint8_t b = bytes[i];
        bool drop = !remote_binary_ && after_cr_ && b == nul;
        after_cr_ = b == cr;
        if (!drop) sink_->push_back(b);
    }
}

} // namespace pc
