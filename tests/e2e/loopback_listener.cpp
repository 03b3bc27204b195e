/*
 * Plays the remote end of a TCP call with blocking sockets and poll(), and reports socket failures
 * through return values and listening(). The constructor opens the listening socket, accept_call()
 * fills call_fd_, and send(), expect() and collect_for() use that descriptor until close_call()
 * resets it to -1. Both waiting readers go through read_some(), which only appends to received_;
 * the cursor moves in expect() alone.
 */
#include "tests/e2e/loopback_listener.h"

#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace e2e {

namespace {

using Clock = std::chrono::steady_clock;

// Clamped at 0 because poll() takes a negative timeout as an endless wait. The cast drops
// fractions, so 0.9 ms left already counts as 0.
int remaining_ms(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

} // namespace

LoopbackListener::LoopbackListener() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = 0;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // Port 0 lets the system choose, so getsockname() must follow bind() to put the real number
    // into address.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, 4) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(fd);
        return;
    }
    listen_fd_ = fd;
    port_ = ntohs(address.sin_port);
}

LoopbackListener::~LoopbackListener() {
    close_call();
    if (listen_fd_ >= 0) ::close(listen_fd_);
}

bool LoopbackListener::accept_call(int timeout_ms) {
    if (listen_fd_ < 0) return false;
    pollfd fds{listen_fd_, POLLIN, 0};
    if (::poll(&fds, 1, timeout_ms) <= 0) return false;
    call_fd_ = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    return call_fd_ >= 0;
}

bool LoopbackListener::send(std::string_view bytes) {
    std::size_t done = 0;
    while (call_fd_ >= 0 && done < bytes.size()) {
        // The call may take fewer bytes than offered, so the loop resumes at done. MSG_NOSIGNAL
        // turns a closed peer into an error return, where SIGPIPE would end the test process.
        const ssize_t sent =
            ::send(call_fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (sent <= 0) return false;
        done += static_cast<std::size_t>(sent);
    }
    return done == bytes.size();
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
            // With "abcabc" received and the cursor at 0, expecting "abc" leaves it at 3, so a
            // second expect("abc") needs the second copy.
            cursor_ = at + text.size();
            return true;
        }
        if (remaining_ms(deadline) == 0 || !read_some(remaining_ms(deadline))) {
            if (received_.find(text, cursor_) == std::string::npos) return false;
        }
    }
}

void LoopbackListener::collect_for(int ms) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    while (remaining_ms(deadline) > 0 && read_some(remaining_ms(deadline))) {
    }
}

void LoopbackListener::close_call() {
    if (call_fd_ >= 0) ::close(call_fd_);
    // Keeps the destructor from closing the same number again after it may have been reused.
    call_fd_ = -1;
}

} // namespace e2e
