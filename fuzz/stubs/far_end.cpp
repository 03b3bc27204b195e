// TcpLink with the far end of fuzz/stubs/far_end.h behind it: the same states and the same
// promises to the modem (bytes read only when asked, closed only after everything was read), and
// no sockets, no resolver, no clock of its own.
#include "fuzz/stubs/far_end.h"

#include <algorithm>
#include <cstring>

#include "fuzz/support/harness_code.h"
#include "platform/lines/tcp_link.h"

namespace fuzz {

HARNESS_CODE FarEnd& far_end() {
    static FarEnd the_far_end;
    return the_far_end;
}

} // namespace fuzz

namespace pc {

// Declared by TcpLink; the real one runs getaddrinfo. Never made here.
struct TcpLink::Resolver {};

HARNESS_CODE TcpLink::TcpLink(unsigned dead_line_ms) : dead_line_ms_(dead_line_ms) {}

HARNESS_CODE TcpLink::~TcpLink() {
    close();
}

HARNESS_CODE void TcpLink::start(const std::string& host, uint16_t port) {
    close();
    fuzz::FarEnd& far = fuzz::far_end();
    port_ = port;
    if (far.refuse) {
        state_ = State::failed;
        failure_ = "refused";
        return;
    }
    state_ = State::connecting;
    failure_.clear();
    far.host = host;
    far.port = port;
    far.heard.clear();
    far.waiting.clear();
    far.says.clear();
    far.read = 0;
    far.hung_up = false;
}

HARNESS_CODE void TcpLink::close() {
    fuzz::FarEnd& far = fuzz::far_end();
    if (state_ == State::open || state_ == State::closed) far.connected = false;
    out_.clear();
    out_sent_ = 0;
    if (state_ != State::failed) state_ = State::idle;
}

HARNESS_CODE void TcpLink::service() {
    fuzz::FarEnd& far = fuzz::far_end();
    if (state_ == State::connecting) {
        state_ = State::open;
        far.connected = true;
        ++far.calls;
    }
    if (far.reading && !out_.empty()) {
        far.heard += far.waiting;
        far.waiting.clear();
        out_.clear();
    }
}

HARNESS_CODE size_t TcpLink::receive(uint8_t* bytes, size_t max) {
    fuzz::FarEnd& far = fuzz::far_end();
    if (state_ != State::open) return 0;
    const size_t n = std::min(max, far.says.size() - far.read);
    std::memcpy(bytes, far.says.data() + far.read, n);
    far.read += n;
    if (n == 0 && far.hung_up) state_ = State::closed;
    return n;
}

HARNESS_CODE void TcpLink::send(const uint8_t* bytes, size_t count) {
    if (state_ != State::open && state_ != State::connecting) return;
    fuzz::FarEnd& far = fuzz::far_end();
    const char* text = reinterpret_cast<const char*>(bytes);
    if (far.reading && out_.empty()) {
        far.heard.append(text, count);
        return;
    }
    far.waiting.append(text, count);
    out_.insert(out_.end(), bytes, bytes + count); // what queued_output() counts
}

HARNESS_CODE void TcpLink::add_wait(WaitSet&, bool) const {}

} // namespace pc
