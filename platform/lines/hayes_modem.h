// The built-in Hayes modem: a Line that takes AT commands from the PC and dials over TCP,
// speaking telnet to the far end when it opens with telnet (platform/lines/telnet_session.h).
//
// Modes: command (AT commands, echo, results), dialling (a call under way), online (data both
// ways), and online command (after the escape, with the call kept).
//
// Timing, on the machine's clock: the result of a dial comes no sooner than min_dial_ns after the
// dial command's CR, however fast TCP succeeds or fails, as a real modem needs seconds to dial and
// train; what the far end sends meanwhile is held and passed on after CONNECT. A call not made
// within S7 seconds ends with NO CARRIER. Any byte from the PC while dialling abandons the call
// (NO CARRIER at once). The escape is S2 ('+') three times, with S12 fiftieths of a second of
// silence before and after and no longer gaps between; the '+' characters go to the far end.
// Bytes from the PC come at the rate the UART paces them (the rate CONNECT names), each at the
// moment it goes on the wire; the modem adds no pacing of its own and times the escape by that
// moment. It holds the UART back only while send_room bytes wait for TCP.
//
// Nothing received is lost: bytes wait in the modem until the UART takes them, and the modem
// reads from TCP only while it has room, so TCP holds the far end back.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/lines/byte_queue.h"
#include "platform/lines/hayes_commands.h"
#include "platform/lines/tcp_link.h"
#include "platform/lines/telnet_session.h"
#include "platform/pc/line.h"

namespace pc {

// The modem itself: commands, calls, timers and the bytes both ways. It has no virtual functions
// (the command interpreter reaches it through a small ModemActions of its own), so the checks a
// sanitizer makes of a polymorphic object's type at every member access are not paid byte by byte
// in the modem's busiest code; HayesModem is what wires it to the UART as a Line.
class ModemCore {
  public:
    using Clock = std::function<int64_t()>;
    static constexpr int64_t min_dial_ns = 2'000'000'000;
    static constexpr uint16_t default_port = 23;
    // Received bytes the modem keeps before it leaves the rest in TCP.
    static constexpr size_t receive_room = 16384;
    // How long a 0xFF that ended what arrived waits for the byte after it (see TelnetSession).
    static constexpr int64_t held_byte_wait_ns = 100'000'000;
    // Bytes queued for TCP before the modem holds the UART's transmitter.
    static constexpr size_t send_room = 65536;

    explicit ModemCore(Clock clock);
    ~ModemCore();
    ModemCore(const ModemCore&) = delete;
    ModemCore& operator=(const ModemCore&) = delete;

    // What HayesModem's Line functions do (see Line).
    int peek_received() const;
    void take_received();
    int receive();
    bool ready_to_send() const;
    void send(uint8_t byte);
    void set_format(const LineFormat& format);
    void set_modem_control(bool dtr, bool rts);
    void service(int64_t now_ns);
    void add_wait(WaitSet& wait) const;
    uint8_t modem_status_inputs() const;

    enum class Mode { command, dialling, online, online_command };
    Mode mode() const { return mode_; }
    const ModemSettings& current_settings() const { return settings_; }
    bool speaks_telnet() const { return telnet_ && telnet_->speaks_telnet(); }
    // Bytes given to the network that it has not taken yet.
    size_t network_backlog() const { return link_ ? link_->queued_output() : 0; }

  private:
    friend class ModemCommands; // the ModemActions the command interpreter is given

    // What the commands ask (see ModemActions).
    void reset();
    void hang_up();
    void dial(std::string_view address);
    void go_online();
    void answer();
    void information(std::string_view text);

    void command_byte(uint8_t byte);
    void run_line(std::string_view line);
    void online_byte(uint8_t byte);
    void give(ModemResult result);
    void end_call(bool say_no_carrier);
    void connect_now();
    void read_network();
    void check_dial(int64_t now);
    void check_escape(int64_t now);
    bool call_alive() const;

    Clock clock_;
    ModemSettings settings_;
    Mode mode_ = Mode::command;
    unsigned rate_bps_ = 1200;
    bool dtr_ = false;

    ByteQueue to_pc_; // what the UART takes next: echoes, results, data
    ByteQueue held_;  // far-end data while not online (dialling, online command)

    // The command line being typed.
    enum class LineState { idle, got_a, body };
    LineState line_state_ = LineState::idle;
    static constexpr size_t max_command_line = 80;
    std::array<char, max_command_line> line_;
    size_t line_length_ = 0;
    bool line_overflow_ = false;
    std::array<char, max_command_line> last_line_; // for A/
    size_t last_line_length_ = 0;

    // What one read from TCP takes; a member, so a look at the line that finds nothing does
    // not set up a large frame.
    std::array<uint8_t, 4096> read_buffer_;
    // The call's link and telnet session live in the modem, made at each dial.
    std::optional<TcpLink> link_;
    std::optional<TelnetSession> telnet_;
    int64_t dial_cr_ns_ = 0;
    int64_t held_since_ns_ = -1; // when the telnet session began to hold a byte
    bool dial_failed_ = false;   // no address could be used: NO CARRIER at the dial's time

    // The escape: the time of the last byte from the PC while online, and the run of '+'.
    int64_t last_data_ns_ = 0;
    int plus_run_ = 0;
    int64_t last_plus_ns_ = 0;
};

// The modem as the UART's line: every call goes to the ModemCore inside.
class HayesModem : public Line {
  public:
    using Clock = ModemCore::Clock;
    using Mode = ModemCore::Mode;
    static constexpr int64_t min_dial_ns = ModemCore::min_dial_ns;
    static constexpr uint16_t default_port = ModemCore::default_port;
    static constexpr size_t receive_room = ModemCore::receive_room;
    static constexpr int64_t held_byte_wait_ns = ModemCore::held_byte_wait_ns;
    static constexpr size_t send_room = ModemCore::send_room;

    explicit HayesModem(Clock clock) : core_(std::move(clock)) {}

    int peek_received() override { return core_.peek_received(); }
    void take_received() override { core_.take_received(); }
    int receive() override { return core_.receive(); }
    bool ready_to_send() override { return core_.ready_to_send(); }
    void send(uint8_t byte) override { core_.send(byte); }
    void set_format(const LineFormat& format) override { core_.set_format(format); }
    void set_modem_control(bool dtr, bool rts) override { core_.set_modem_control(dtr, rts); }
    void service(int64_t now_ns) override { core_.service(now_ns); }
    void add_wait(WaitSet& wait) override { core_.add_wait(wait); }
    uint8_t modem_status_inputs() override { return core_.modem_status_inputs(); }

    Mode mode() const { return core_.mode(); }
    const ModemSettings& current_settings() const { return core_.current_settings(); }
    bool speaks_telnet() const { return core_.speaks_telnet(); }
    size_t network_backlog() const { return core_.network_backlog(); }

  private:
    ModemCore core_;
};

} // namespace pc
