// A TCP connection that never blocks the machine: the name is resolved without waiting (numeric
// addresses and "localhost" at once, other names by a helper thread), the connection is made with
// a non-blocking connect, and bytes move only when service() finds the socket ready.
//
// Received bytes are read only when the owner asks (receive), so a reader that has no room
// leaves them in the kernel, and TCP holds the sender back. Bytes to send are queued and written
// as the socket takes them; the owner bounds what it queues. A far end that takes nothing of what
// waits to go for dead_line_ms (TCP_USER_TIMEOUT, which also covers a window that stays shut) is
// a dead line: the connection ends as if the far end had closed it, as a modem's carrier drops.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/pc/wait_set.h"

namespace pc {

class TcpLink {
  public:
    enum class State { idle, resolving, connecting, open, closed, failed };

    static constexpr unsigned default_dead_line_ms = 60'000;

    explicit TcpLink(unsigned dead_line_ms = default_dead_line_ms);
    ~TcpLink();
    TcpLink(const TcpLink&) = delete;
    TcpLink& operator=(const TcpLink&) = delete;

    // Begin connecting to host (a numeric address, "localhost" in any case, or a name) and port.
    void start(const std::string& host, uint16_t port);
    // Drop the connection (or the attempt).
    void close();

    State state() const { return state_; }
    bool open() const { return state_ == State::open; }
    // Why the attempt failed, for the curious; "" while all is well.
    const std::string& failure() const { return failure_; }

    // Move the connect along and write queued bytes.
    void service();
    // Read up to max bytes that have arrived; 0 when none (the state turns closed at the far
    // end's close, once everything before it has been read).
    size_t receive(uint8_t* bytes, size_t max);
    void send(const uint8_t* bytes, size_t count);
    size_t queued_output() const { return out_.size() - out_sent_; }

    // wants_input: the owner has room for received bytes.
    void add_wait(WaitSet& wait, bool wants_input) const;

  private:
    struct Resolver;
    void resolved(std::vector<std::vector<uint8_t>> addresses);
    void try_next_address();
    void fail(const std::string& why);
    void flush();

    unsigned dead_line_ms_;
    State state_ = State::idle;
    std::string failure_;
    int fd_ = -1;
    uint16_t port_ = 0;
    std::shared_ptr<Resolver> resolver_;
    std::vector<std::vector<uint8_t>> addresses_; // sockaddr bytes still to try
    size_t next_address_ = 0;
    std::vector<uint8_t> out_;
    size_t out_sent_ = 0;
};

} // namespace pc
