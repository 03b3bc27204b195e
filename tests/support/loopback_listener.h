// A far end of the test's own on 127.0.0.1 (never another address: tests reach no network but
// loopback): it listens on a free port, takes one call at a time and then does what the test
// scripts, byte for byte: send a text, expect a text, read what came, hang up.
//
// It speaks no telnet, so the built-in modem treats the call as raw TCP and every byte passes
// untouched both ways (a test that wants telnet sends the commands itself). What arrives is kept
// whole (received()) and read through a cursor: expect() looks for its text from the cursor on and
// moves the cursor past it, so a test can check that things arrive in order. Every wait has a
// deadline.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace test_support {

class LoopbackListener {
  public:
    LoopbackListener();
    ~LoopbackListener();
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;

    uint16_t port() const { return port_; }
    std::string address() const; // "127.0.0.1:PORT", as a dial string takes it
    bool listening() const { return listen_fd_ >= 0; }

    // Takes the next call; false when none came in time.
    bool accept_call(int timeout_ms = 5000);
    bool connected() const { return call_fd_ >= 0; }
    bool send(std::string_view bytes) const;
    // What the connection takes of bytes now, without waiting: the count sent, or -1.
    ssize_t send_some(std::string_view bytes) const;
    // Waits until `text` has arrived after the cursor; moves the cursor past it.
    bool expect(std::string_view text, int timeout_ms);
    // Reads until `count` bytes came after the cursor or the line is quiet for quiet_ms; gives
    // all that came after the cursor (more than `count` when more came) and moves it to the end.
    std::string read_bytes(std::size_t count, int quiet_ms = 200);
    // Everything received during the calls, and what is after the cursor.
    const std::string& received() const { return received_; }
    std::string unread() const { return received_.substr(cursor_); }
    std::size_t cursor() const { return cursor_; }
    // Reads whatever arrives for `ms` (to see that nothing more comes, or to drain).
    void collect_for(int ms);
    // Hangs up: the far end closes the connection.
    void close_call();

  private:
    bool read_some(int timeout_ms); // false on timeout or when the caller closed

    int listen_fd_ = -1;
    int call_fd_ = -1;
    uint16_t port_ = 0;
    std::string received_;
    std::size_t cursor_ = 0;
};

// A port on 127.0.0.1 where nobody listens (bound, then closed again), for a call that is refused.
uint16_t refused_port();

} // namespace test_support
