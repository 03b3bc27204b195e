/*
 * Plays the far end of a TCP connection on this machine, listening on a port the system picks and
 * holding one accepted call at a time. What the call sends is gathered in received_, and cursor_
 * marks how much of it has been consumed: expect moves it past the text it found, read_bytes to
 * the end. Both outlive a call, so bytes left unread by an earlier one are still seen after the
 * next accept_call.
 */
#include "tests/support/loopback_listener.h"

#include "tests/support/child_wait.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace test_support {

namespace {

// A TCP socket bound to a free port of 127.0.0.1; its port in `port`. -1 when that failed.
int bound_loopback_socket(uint16_t& port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // Port 0 lets the system choose a free one, which getsockname then reads back.
    address.sin_port = 0;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(fd);
        return -1;
    }
    port = ntohs(address.sin_port);
    return fd;
}

} // namespace

LoopbackListener::LoopbackListener() {
    uint16_t port = 0;
    const int fd = bound_loopback_socket(port);
    if (fd < 0) return;
    if (::listen(fd, 4) != 0) {
        ::close(fd);
        return;
    }
    // Set only once listening works, so a failed setup leaves the object without a listener and
    // accept_call returns false.
    listen_fd_ = fd;
    port_ = port;
}

LoopbackListener::~LoopbackListener() {
    close_call();
    if (listen_fd_ >= 0) ::close(listen_fd_);
}

std::string LoopbackListener::address() const {
    return "127.0.0.1:" + std::to_string(port_);
}

bool LoopbackListener::accept_call(int timeout_ms) {
    if (listen_fd_ < 0) return false;
    pollfd fds{listen_fd_, POLLIN, 0};
    if (::poll(&fds, 1, timeout_ms) <= 0) return false;
    // The previous call is dropped only when a new one is waiting; a timeout leaves it open.
    close_call();
    call_fd_ = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    return call_fd_ >= 0;
}

bool LoopbackListener::send(std::string_view bytes) const {
    std::size_t done = 0;
    while (call_fd_ >= 0 && done < bytes.size()) {
        const ssize_t sent =
            ::send(call_fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (sent <= 0) return false;
        // One send may take only part of the bytes, so the rest goes in further rounds.
        done += static_cast<std::size_t>(sent);
    }
    return done == bytes.size();
}

ssize_t LoopbackListener::send_some(std::string_view bytes) const {
    if (call_fd_ < 0) return -1;
    // Does not wait for room: it may take fewer bytes than given, or return -1 when none fit.
    return ::send(call_fd_, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
}

bool LoopbackListener::read_some(int timeout_ms) {
    if (call_fd_ < 0) return false;
    pollfd fds{call_fd_, POLLIN, 0};
    if (::poll(&fds, 1, timeout_ms) <= 0) return false;
    char buffer[4096];
    const ssize_t got = ::recv(call_fd_, buffer, sizeof buffer, 0);
    if (got <= 0) return false;
    received_.append(buffer, static_cast<std::size_t>(got));
    return true;
}

bool LoopbackListener::expect(std::string_view text, int timeout_ms) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        const std::size_t at = received_.find(text, cursor_);
        if (at != std::string::npos) {
            // With "login: name" received, expecting "login:" moves the cursor from 0 to 6, so the
            // same text is not matched twice.
            cursor_ = at + text.size();
            return true;
        }
        if (remaining_ms(deadline) == 0 || !read_some(remaining_ms(deadline))) {
            if (received_.find(text, cursor_) == std::string::npos) return false;
        }
    }
}

std::string LoopbackListener::read_bytes(std::size_t count, int quiet_ms) {
    // quiet_ms limits each wait, not the whole read, and starts again whenever bytes arrive.
    while (received_.size() - cursor_ < count && read_some(quiet_ms)) {
    }
    // Gives everything not yet consumed, which can be more than count, or less after a quiet
    // spell.
    std::string got = received_.substr(cursor_);
    cursor_ = received_.size();
    return got;
}

void LoopbackListener::collect_for(int ms) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    while (remaining_ms(deadline) > 0 && read_some(remaining_ms(deadline))) {
    }
}

void LoopbackListener::close_call() {
    if (call_fd_ >= 0) ::close(call_fd_);
    call_fd_ = -1;
}

uint16_t refused_port() {
    uint16_t port = 0;
    const int fd = bound_loopback_socket(port);
    // The port was free a moment ago and nobody listens on it now, so a connection to it should be
    // refused. 0 is returned if no port could be bound.
    if (fd >= 0) ::close(fd);
    return port;
}

} // namespace test_support
