// The telnet layer between the built-in modem and a TCP connection, through libtelnet.
//
// The far end decides: when its first bytes are a telnet command (IAC followed by WILL, WONT,
// DO, DONT or SB), as a telnet BBS opens, the session speaks telnet for the rest of the call;
// otherwise the connection is raw TCP and every byte passes untouched both ways.
//
// Speaking telnet, libtelnet keeps the state of each option (RFC 1143), so a far end that
// answers every request cannot start a loop. We offer and accept BINARY both ways and SGA, let
// the far end ECHO, and report TTYPE "ANSI" and a window of 80 x 25 (NAWS). IAC is doubled on
// the way out and IAC IAC becomes one 0xFF on the way in; outside binary mode a received CR NUL
// is a CR, and a CR sent goes out as CR NUL. Only data ever reaches the program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>

struct telnet_t;
union telnet_event_t;

namespace pc {

class TelnetSession {
  public:
    // Where bytes for the network go.
    using Sender = std::function<void(const uint8_t*, size_t)>;

    explicit TelnetSession(Sender to_network);
    ~TelnetSession();
    TelnetSession(const TelnetSession&) = delete;
    TelnetSession& operator=(const TelnetSession&) = delete;

    // Bytes from the far end; the program's data among them is appended to data.
    void from_network(const uint8_t* bytes, size_t count, std::deque<uint8_t>& data);
    // Bytes from the program to the far end.
    void to_network(const uint8_t* bytes, size_t count);

    bool speaks_telnet() const { return mode_ == Mode::telnet; }
    bool binary_in() const { return remote_binary_; }
    bool binary_out() const { return local_binary_; }

  private:
    enum class Mode { undecided, raw, telnet };
    static void on_event(telnet_t* telnet, telnet_event_t* event, void* self);
    void handle(telnet_event_t& event);
    void begin_telnet();
    void data_in(const uint8_t* bytes, size_t count);

    Sender sender_;
    Mode mode_ = Mode::undecided;
    bool held_iac_ = false; // a lone IAC that opened the first read: the next byte decides
    telnet_t* telnet_ = nullptr;
    bool requested_ = false;              // our own requests went out
    std::deque<uint8_t>* sink_ = nullptr; // where data goes during from_network
    bool remote_binary_ = false;
    bool local_binary_ = false;
    bool after_cr_ = false; // the last data byte received was CR
};

} // namespace pc
