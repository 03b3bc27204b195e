/*
 * Runs the simulator as a child process, or talks to it through a loopback socket, and picks apart
 * the text it sends. Received bytes pass from `pump` through `take`, which sorts telnet commands
 * from data. Reads use up `data_`, while `transcript_` keeps a full copy. Once `ended_` is set
 * nothing more is received, but text already buffered can still be read.
 */
#include "tests/sim/sim_harness.h"

#include "tests/support/child_process.h"
#include "tests/support/child_wait.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace simtest {

namespace {

using test_support::Clock;
using test_support::remaining_ms;

} // namespace

// The child gets 10 seconds. Running over is recorded as a test failure, and the output so far is
// still returned.
RunResult run_sim(const std::vector<std::string>& args, const std::string& input) {
    std::vector<std::string> argv{sim_program()};
    argv.insert(argv.end(), args.begin(), args.end());
    test_support::ChildOptions options;
    options.err = test_support::Output::capture;
    const test_support::CommandResult ran = test_support::run_command(argv, 10000, options, input);
    if (ran.timed_out) ADD_FAILURE() << "zentarium-sim did not end in time";
    return {ran.status, ran.out, ran.err};
}

TestCaller::TestCaller(int port) {
    // SOCK_CLOEXEC keeps programs started later from inheriting the socket and holding the
    // connection open after it is closed here.
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ADD_FAILURE() << "connect failed: " << std::strerror(errno);
        // Makes later reads fail at once instead of waiting for their deadline.
        ended_ = true;
    }
}

TestCaller::~TestCaller() {
    if (fd_ >= 0) ::close(fd_);
}

void TestCaller::send(std::string_view bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        // One call may send just part of the bytes, hence the loop. MSG_NOSIGNAL turns a closed
        // peer into an error instead of a signal that would end the test run.
        const ssize_t sent = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (sent <= 0) {
            ADD_FAILURE() << "send failed";
            return;
        }
        done += static_cast<std::size_t>(sent);
    }
}

// The state is kept between calls, as a command may be split over two receives. The bytes 255 253
// 1 go through states 1 and 2 back to 0 and add nothing to the data.
void TestCaller::take(unsigned char byte) {
    // 0: data, 1: after IAC, 2: after a verb, 3: in a subnegotiation, 4: IAC in one.
    switch (telnet_state_) {
    case 0:
        if (byte == 255) {
            telnet_state_ = 1;
            commands_ += static_cast<char>(byte);
            return;
        }
        data_ += static_cast<char>(byte);
        transcript_ += static_cast<char>(byte);
        return;
    case 1:
        if (byte == 255) {
            // A doubled 255 stands for one data byte, so the 255 already stored as a command is
            // taken back.
            commands_.pop_back();
            data_ += static_cast<char>(byte);
            transcript_ += static_cast<char>(byte);
            telnet_state_ = 0;
            return;
        }
        commands_ += static_cast<char>(byte);
        // 251 to 254 are followed by an option byte, 250 opens a subnegotiation, and the others
        // end here.
        telnet_state_ = byte >= 251 ? 2 : byte == 250 ? 3 : 0;
        return;
    case 2:
        commands_ += static_cast<char>(byte);
        telnet_state_ = 0;
        return;
    case 3: telnet_state_ = byte == 255 ? 4 : 3; return;
    // Only 240 after 255 closes a subnegotiation, whose content is dropped.
    default: telnet_state_ = byte == 240 ? 0 : 3; return;
    }
}

bool TestCaller::pump(int timeout_ms) {
    if (ended_) return false;
    pollfd fds{fd_, POLLIN, 0};
    if (::poll(&fds, 1, timeout_ms) <= 0) return false;
    char buffer[4096];
    const ssize_t got = ::recv(fd_, buffer, sizeof buffer, 0);
    // 0 means the peer closed, a negative value an error; both end the connection.
    if (got <= 0) {
        ended_ = true;
        return false;
    }
    for (ssize_t i = 0; i < got; ++i) take(static_cast<unsigned char>(buffer[i]));
    return true;
}

std::string TestCaller::read_until(std::string_view text, int timeout_ms) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        // Searches the whole buffer before receiving, so text split over two receives is found.
        const auto at = data_.find(text);
        if (at != std::string::npos) {
            std::string head = data_.substr(0, at + text.size());
            data_.erase(0, at + text.size());
            return head;
        }
        if (!pump(remaining_ms(deadline))) {
            ADD_FAILURE() << "did not receive \"" << text << "\"; got:\n" << data_;
            return std::exchange(data_, {});
        }
    }
}

std::string TestCaller::read_for(int quiet_ms) {
    // The wait starts afresh after each batch, so `quiet_ms` is no limit on the total.
    while (pump(quiet_ms)) {
    }
    return std::exchange(data_, {});
}

bool TestCaller::closed_within(int timeout_ms) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!ended_ && remaining_ms(deadline) > 0) pump(remaining_ms(deadline));
    return ended_;
}

void TestCaller::drop() {
    // Lingering for zero seconds makes close send a reset instead of an orderly end.
    const linger reset{1, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    ::close(fd_);
    // Keeps the destructor from closing the same number again.
    fd_ = -1;
    ended_ = true;
}

std::string enter_game(TestCaller& caller, bool menu_already_read) {
    if (!menu_already_read) caller.read_until("Your choice? ");
    caller.send("Z");
    std::string text = caller.read_until("[Press any key]");
    caller.send("\r");
    text += caller.read_until("[ENTER] to continue");
    caller.send("\r");
    return text + caller.read_until("ZN2 Command? ");
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
        lines.push_back(text.substr(start, end - start));
    }
    // What follows the last CR LF is a line too, such as a prompt, or "" when nothing follows.
    lines.push_back(text.substr(start));
    return lines;
}

std::string line_starting(const std::string& text, std::string_view start) {
    for (const std::string& line : lines_of(text)) {
        if (line.starts_with(start)) return line;
    }
    return "";
}

std::vector<int> warps_in(const std::string& text) {
    std::vector<int> warps;
    const std::string line = line_starting(text, "Warps lead to ");
    // 14 is the length of "Warps lead to "; the minimum keeps the pointer inside an empty line.
    const char* p = line.c_str() + std::min<std::size_t>(line.size(), 14);
    while (*p) {
        char* end = nullptr;
        const long n = std::strtol(p, &end, 10);
        if (end == p) break;
        warps.push_back(static_cast<int>(n));
        p = end;
        if (std::strncmp(p, ", ", 2) == 0) p += 2;
    }
    return warps;
}

bool line_ends_are_crlf(const std::string& text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) return false;
        // A CR at the very end passes, as its LF may not have arrived yet.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] != '\n') return false;
    }
    return true;
}

} // namespace simtest
