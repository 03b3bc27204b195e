/*
 * Carries one outgoing TCP connection from host name to closed socket without blocking its caller.
 * start() gets addresses at once or from a helper thread, and they are tried in order until one
 * connects. service() drives each later step: it collects the thread's result, checks a connect
 * under way and writes queued output. Bytes may be queued before the connection is open, while
 * reading happens only in receive(). The owner sleeps on what add_wait() registers and then calls
 * service() again.
 */
#include "platform/lines/tcp_link.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <strings.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <thread>

namespace pc {

namespace {

using Address = std::vector<uint8_t>;

Address address_of(const void* sa, size_t len) {
    const auto* p = static_cast<const uint8_t*>(sa);
    return Address(p, p + len);
}

Address ipv4_address(const in_addr& ip, uint16_t port) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    sa.sin_addr = ip;
    return address_of(&sa, sizeof sa);
}

// Addresses known without asking anyone: numeric ones and the loopback name.
bool resolve_at_once(const std::string& host, uint16_t port, std::vector<Address>& out) {
    in_addr ip4{};
    if (strcasecmp(host.c_str(), "localhost") == 0) {
        ip4.s_addr = htonl(INADDR_LOOPBACK);
        out.push_back(ipv4_address(ip4, port));
        return true;
    }
    if (inet_pton(AF_INET, host.c_str(), &ip4) == 1) {
        out.push_back(ipv4_address(ip4, port));
        return true;
    }
    // An IPv6 address may come in the brackets used with ports: "[::1]" is parsed as "::1".
    std::string bare = host;
    if (bare.size() > 2 && bare.front() == '[' && bare.back() == ']')
        bare = bare.substr(1, bare.size() - 2);
    sockaddr_in6 sa6{};
    if (inet_pton(AF_INET6, bare.c_str(), &sa6.sin6_addr) == 1) {
        sa6.sin6_family = AF_INET6;
        sa6.sin6_port = htons(port);
        out.push_back(address_of(&sa6, sizeof sa6));
        return true;
    }
    return false;
}

} // namespace

// getaddrinfo can take seconds; it runs on a thread of its own, which signals an eventfd when
// done. The state is shared, so a link dropped meanwhile simply leaves the thread to finish.
struct TcpLink::Resolver {
    std::mutex mutex;
    std::vector<Address> addresses;
    std::string error;
    std::atomic<bool> done{false};
    int event_fd = -1;

    Resolver() { event_fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC); }
    ~Resolver() {
        if (event_fd >= 0) ::close(event_fd);
    }

    // The thread holds its own reference and its own copy of the host, so the Resolver and its
    // eventfd outlive a link that closes or restarts during the lookup.
    static void run(std::shared_ptr<Resolver> self, std::string host, uint16_t port) {
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* list = nullptr;
        std::string service = std::to_string(port);
        int rc = getaddrinfo(host.c_str(), service.c_str(), &hints, &list);
        {
            std::lock_guard<std::mutex> lock(self->mutex);
            if (rc != 0) {
                self->error = gai_strerror(rc);
            } else {
                for (addrinfo* a = list; a; a = a->ai_next)
                    self->addresses.push_back(address_of(a->ai_addr, a->ai_addrlen));
                freeaddrinfo(list);
            }
        }
        // Set only after the results are stored, and before the eventfd is signalled, so a
        // service() woken by the signal finds done true and the addresses complete. Nothing reads
        // the eventfd, so it stays readable until the Resolver goes.
        self->done = true;
        uint64_t one = 1;
        if (self->event_fd >= 0) (void)!write(self->event_fd, &one, sizeof one);
    }
};

TcpLink::TcpLink(unsigned dead_line_ms) : dead_line_ms_(dead_line_ms) {}

TcpLink::~TcpLink() {
    close();
}

void TcpLink::start(const std::string& host, uint16_t port) {
    close();
    failure_.clear();
    port_ = port;
    std::vector<Address> addresses;
    if (resolve_at_once(host, port, addresses)) {
        resolved(std::move(addresses));
        return;
    }
    state_ = State::resolving;
    // A fresh Resolver for each lookup: a late answer to an earlier start() lands in an object the
    // link no longer looks at.
    resolver_ = std::make_shared<Resolver>();
    std::thread(Resolver::run, resolver_, host, port).detach();
}

void TcpLink::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    resolver_.reset();
    addresses_.clear();
    next_address_ = 0;
    out_.clear();
    out_sent_ = 0;
    // A failed state outlasts close(), so the owner can still see that the attempt failed; start()
    // moves it on.
    if (state_ != State::failed) state_ = State::idle;
}

void TcpLink::resolved(std::vector<Address> addresses) {
    addresses_ = std::move(addresses);
    next_address_ = 0;
    state_ = State::connecting;
    try_next_address();
}

void TcpLink::try_next_address() {
    while (next_address_ < addresses_.size()) {
        // The index moves on before the attempt, so when service() finds that a connect failed,
        // the next call goes on with the following address.
        const Address& a = addresses_[next_address_++];
        const auto* sa = reinterpret_cast<const sockaddr*>(a.data());
        int fd = socket(sa->sa_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            failure_ = std::strerror(errno);
            continue;
        }
        int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        setsockopt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &dead_line_ms_, sizeof dead_line_ms_);
        if (connect(fd, sa, socklen_t(a.size())) == 0) {
            fd_ = fd;
            state_ = State::open;
            return;
        }
        if (errno == EINPROGRESS) {
            fd_ = fd;
            state_ = State::connecting;
            return;
        }
        failure_ = std::strerror(errno);
        ::close(fd);
    }
    // The reason reported is that of the last address that failed; the fallback text serves an
    // empty list.
    fail(failure_.empty() ? "no address" : failure_);
}

void TcpLink::fail(const std::string& why) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    failure_ = why;
    state_ = State::failed;
}

void TcpLink::service() {
    if (state_ == State::resolving && resolver_ && resolver_->done) {
        std::vector<Address> addresses;
        std::string error;
        {
            std::lock_guard<std::mutex> lock(resolver_->mutex);
            addresses = std::move(resolver_->addresses);
            error = resolver_->error;
        }
        resolver_.reset();
        if (addresses.empty()) {
            fail(error.empty() ? "no address" : error);
            return;
        }
        resolved(std::move(addresses));
    }
    if (state_ == State::connecting && fd_ >= 0) {
        pollfd p{fd_, POLLOUT, 0};
        // A zero timeout only asks: until the socket is writable or in error, the connect is still
        // under way and the next service() looks again.
        if (poll(&p, 1, 0) <= 0) return;
        int err = 0;
        socklen_t len = sizeof err;
        // Writability says only that the connect has ended; SO_ERROR tells whether it succeeded.
        getsockopt(fd_, SOL_SOCKET, SO_ERROR, &err, &len);
        if (err != 0) {
            failure_ = std::strerror(err);
            ::close(fd_);
            fd_ = -1;
            try_next_address();
            return;
        }
        state_ = State::open;
    }
    // Also reached in the same call that found the connection open, so bytes queued while
    // resolving or connecting leave without another wake-up.
    if (state_ == State::open) flush();
}

size_t TcpLink::receive(uint8_t* bytes, size_t max) {
    // A recv() of zero bytes returns 0, which would be taken below for the far end's close, so a
    // reader without room must stop here.
    if (state_ != State::open || max == 0) return 0;
    ssize_t n = recv(fd_, bytes, max, MSG_DONTWAIT);
    if (n > 0) return size_t(n);
    if (n == 0) {
        ::close(fd_);
        fd_ = -1;
        state_ = State::closed;
        return 0;
    }
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return 0;
    fail(std::strerror(errno));
    state_ = State::closed; // a reset by the far end ends the call like a close
    return 0;
}

void TcpLink::send(const uint8_t* bytes, size_t count) {
    // With no connection open or on its way, the bytes are dropped, not kept for a later start().
    if (state_ != State::open && state_ != State::connecting && state_ != State::resolving) return;
    out_.insert(out_.end(), bytes, bytes + count);
    if (state_ == State::open) flush();
}

void TcpLink::flush() {
    while (out_sent_ < out_.size()) {
        ssize_t n = ::send(fd_, out_.data() + out_sent_, out_.size() - out_sent_,
                           MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n > 0) {
            out_sent_ += size_t(n);
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) break;
        const bool dead = n < 0 && errno == ETIMEDOUT;
        // A broken connection: what was queued cannot go. A far end that closed or reset it
        // may have said more before: the read side reports the end once that is read. A dead
        // line says nothing more: it ends now.
        out_.clear();
        out_sent_ = 0;
        if (dead) {
            fail(std::strerror(ETIMEDOUT));
            state_ = State::closed;
        }
        return;
    }
    if (out_sent_ == out_.size()) {
        out_.clear();
        out_sent_ = 0;
    } else if (out_sent_ > 65536) {
        // The sent part is cut off only once it is large, so a slow socket does not shift the
        // queue at every write. With 70,000 of 100,000 bytes sent, 30,000 move to the front and
        // the offset returns to 0.
        out_.erase(out_.begin(), out_.begin() + long(out_sent_));
        out_sent_ = 0;
    }
}

void TcpLink::add_wait(WaitSet& wait, bool wants_input) const {
    if (state_ == State::resolving && resolver_ && resolver_->event_fd >= 0)
        wait.readable(resolver_->event_fd);
    if (fd_ < 0) return;
    // An open socket is writable most of the time, so waiting for that with nothing queued would
    // wake the owner over and over. A connect under way reports its end as writability.
    if (state_ == State::connecting || queued_output() > 0) wait.writable(fd_);
    // Unread bytes keep the socket readable, so an owner without room must not wait on it, or it
    // would wake at once each time.
    if (state_ == State::open && wants_input) wait.readable(fd_);
}

} // namespace pc
