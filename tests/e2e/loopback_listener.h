// A far end of the test's own on 127.0.0.1: it listens on a free port, takes one call and then
// does what the test scripts, byte for byte: send a text, expect a text, close.
//
// It speaks no telnet, so the built-in modem treats the call as raw TCP and every byte passes
// untouched both ways. What arrives is kept whole (received()) and read through a cursor:
// expect() looks for its text from the cursor on and moves the cursor past it, so a test can
// check that things arrive in order. Every wait has a deadline.
#pragma once

#include <string>
#include <string_view>

namespace e2e {

class LoopbackListener {
  public:
    LoopbackListener();
    ~LoopbackListener();
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;

    int port() const { return port_; }
    bool listening() const { return listen_fd_ >= 0; }

    // Takes the first call; false when none came in time.
    bool accept_call(int timeout_ms);
    bool connected() const { return call_fd_ >= 0; }
    bool send(std::string_view bytes);
    // Waits until `text` has arrived after the cursor; moves the cursor past it.
    bool expect(std::string_view text, int timeout_ms);
    // Everything received during the call, and what is after the cursor.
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
    int port_ = 0;
    std::string received_;
    std::size_t cursor_ = 0;
};

} // namespace e2e
