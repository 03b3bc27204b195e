// The built-in modem on a test bench: a clock the test sets, the PC's side as bytes typed and
// bytes taken, and a loopback TCP server for the far end. Every wait is bounded.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "platform/lines/hayes_modem.h"

namespace serial_test {

constexpr int64_t ms = 1'000'000;
constexpr int wait_limit_ms = 5000; // far beyond what loopback needs, so a broken path fails

struct ModemRig {
    int64_t now = 1'000 * ms;
    pc::HayesModem modem{[this] { return now; }};

    void type(const std::string& text) {
        for (char c : text) modem.send(uint8_t(c));
    }
    // Type with a pause between the characters (as a program that sends slowly).
    void type_slowly(const std::string& text, int64_t gap_ns) {
        for (char c : text) {
            now += gap_ns;
            modem.service(now);
            modem.send(uint8_t(c));
        }
    }
    std::string take() {
        std::string out;
        for (int b; (b = modem.peek_received()) >= 0; modem.take_received()) out += char(b);
        return out;
    }
    void advance(int64_t ns) {
        now += ns;
        modem.service(now);
    }
    // Services the modem in real time until done() or the limit; the clock does not move.
    bool pump_until(const std::function<bool()>& done) {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_limit_ms);
        while (std::chrono::steady_clock::now() < end) {
            modem.service(now);
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    // Services the modem for a moment of real time, enough for loopback TCP to have moved.
    void settle() {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(50);
        while (std::chrono::steady_clock::now() < end) {
            modem.service(now);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    // Collects what the modem gives until it ends with tail (or the limit).
    std::string take_until(const std::string& tail) {
        std::string got;
        pump_until([&] {
            got += take();
            return got.size() >= tail.size() &&
                   got.compare(got.size() - tail.size(), tail.size(), tail) == 0;
        });
        return got;
    }
};

// A TCP listener on 127.0.0.1 with one accepted connection at a time.
struct LoopbackServer {
    int listen_fd = -1;
    int conn = -1;
    uint16_t port = 0;

    LoopbackServer() {
        listen_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int one = 1;
        setsockopt(listen_fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listen_fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
        listen(listen_fd, 4);
        socklen_t len = sizeof sa;
        getsockname(listen_fd, reinterpret_cast<sockaddr*>(&sa), &len);
        port = ntohs(sa.sin_port);
    }
    ~LoopbackServer() {
        if (conn >= 0) close(conn);
        if (listen_fd >= 0) close(listen_fd);
    }
    std::string address() const { return "127.0.0.1:" + std::to_string(port); }

    bool accept_one() {
        pollfd p{listen_fd, POLLIN, 0};
        if (poll(&p, 1, wait_limit_ms) <= 0) return false;
        conn = accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
        return conn >= 0;
    }
    void write_bytes(const std::string& bytes) const {
        size_t done = 0;
        while (done < bytes.size()) {
            ssize_t n = ::send(conn, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (n <= 0) return;
            done += size_t(n);
        }
    }
    // Reads what arrives until count bytes came or the line is quiet for quiet_ms.
    std::string read_bytes(size_t count, int quiet_ms = 200) const {
        std::string got;
        while (got.size() < count) {
            pollfd p{conn, POLLIN, 0};
            if (poll(&p, 1, quiet_ms) <= 0) break;
            char buf[4096];
            ssize_t n = recv(conn, buf, sizeof buf, 0);
            if (n <= 0) break;
            got.append(buf, size_t(n));
        }
        return got;
    }
    void hang_up() {
        if (conn >= 0) close(conn);
        conn = -1;
    }
};

// A port on 127.0.0.1 where nobody listens: bound, then closed again.
inline uint16_t refused_port() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    socklen_t len = sizeof sa;
    getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
    close(fd);
    return ntohs(sa.sin_port);
}

} // namespace serial_test
