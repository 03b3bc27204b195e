// The telnet layer between the built-in modem and a TCP connection, on top of libtelnet.
//
// The far end decides: until it sends the beginning of telnet (IAC followed by WILL, WONT, DO,
// DONT or SB), wherever that comes in the stream, every byte passes untouched both ways, as on a
// raw TCP connection; from then on the session speaks telnet for the rest of the call (what was
// shown before stays as it was). A far end that greets with a line of text and negotiates after
// it is therefore telnet too; one that never negotiates stays raw.
//
// Speaking telnet, libtelnet runs in proxy mode: it parses, and the session keeps the options
// itself (TelnetOptions: RFC 1143 with a limit on how often an option may change),
// so a far end that acknowledges acknowledgements cannot keep a negotiation going. We offer and
// accept BINARY both ways and SGA, let the far end ECHO, and report TTYPE "ANSI" and a window of
// 80 x 25 (NAWS); everything else is refused. A filter in front of libtelnet (TelnetFilter) drops
// subnegotiations of options not agreed, and overlong ones, so the stream is never decompressed
// and a subnegotiation never leaks into the data. IAC is doubled on the way out and IAC IAC
// becomes one 0xFF on the way in; outside binary mode a received CR NUL is a CR, and a CR sent
// goes out as CR NUL. Only data ever reaches the program.
//
// What the session itself says (answers, reports) is bounded: while the network has not taken
// control_room bytes of what went before, answers wait, at most one per option and command,
// and at most one TTYPE IS and one NAWS report, each replaced by a newer one; service() sends
// them once there is room. Reading is never held back by our own output, so a far end that
// writes without reading cannot make the session grow, nor deadlock with one that blocks. The
// session writes those answers itself, in room of its own for the most that can wait at once, and
// sends them in one piece: a negotiation is three bytes that libtelnet, in proxy mode, would pass
// unchanged, and the two reports hold no IAC to double.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>

#include "platform/lines/byte_queue.h"
#include "platform/lines/telnet_filter.h"
#include "platform/lines/telnet_options.h"

struct telnet_t;
union telnet_event_t;

namespace pc {

class TelnetSession {
  public:
    // Where bytes for the network go.
    using Sender = std::function<void(const uint8_t*, size_t)>;
    // How many bytes given to the network it has not sent yet.
    using Backlog = std::function<size_t()>;
    static constexpr size_t control_room = 4096;

    explicit TelnetSession(Sender to_network, Backlog backlog = {});
    ~TelnetSession();
    TelnetSession(const TelnetSession&) = delete;
    TelnetSession& operator=(const TelnetSession&) = delete;

    // Bytes from the far end; the program's data among them is appended to data. The answers
    // they call for go out at the end, as by service().
    void from_network(const uint8_t* bytes, size_t count, ByteQueue& data);
    // Bytes from the program to the far end.
    void to_network(const uint8_t* bytes, size_t count);
    // Send the answers that waited for room on the network.
    void service();
    // Before telnet begins, a 0xFF that ended a read waits for the byte after it, which decides
    // whether telnet begins there. When nothing more comes, it was data: give it up.
    bool holds_a_byte() const { return held_iac_; }
    void release_held(ByteQueue& data);

    bool speaks_telnet() const { return mode_ == Mode::telnet; }
    bool binary_in() const { return options_.enabled(TelnetOptions::Side::him, binary_option); }
    bool binary_out() const { return options_.enabled(TelnetOptions::Side::us, binary_option); }
    // Answers and reports waiting for room (negotiations, TTYPE IS, NAWS).
    size_t waiting_answers() const;

  private:
    enum class Mode { undecided, telnet };
    static constexpr uint8_t binary_option = 0;

    static void on_event(telnet_t* telnet, telnet_event_t* event, void* self);
    void handle(telnet_event_t& event);
    void begin_telnet();
    size_t look_for_telnet(const uint8_t* bytes, size_t count, ByteQueue& data);
    void data_in(const uint8_t* bytes, size_t count);
    void queue_negotiation(uint8_t command, uint8_t option);
    // Does what the options said: queues the answer, and reports the window once NAWS is on.
    void act_on(TelnetOptions::Side side, uint8_t option, TelnetOptions::Outcome outcome);
    bool room() const;

    Sender sender_;
    Backlog backlog_;
    Mode mode_ = Mode::undecided;
    bool held_iac_ = false; // a lone IAC ended the last read while undecided
    telnet_t* telnet_ = nullptr;
    TelnetOptions options_;
    TelnetFilter filter_;
    ByteQueue* sink_ = nullptr; // where data goes during from_network
    bool after_cr_ = false;     // the last data byte received was CR

    // The answers waiting for room: at most one per option and side (side * 256 + option), in
    // the order they first came, each with the newest command for it (0: none waiting). Room for
    // every one of them is in the session, so a burst of answers allocates nothing.
    std::array<uint16_t, 512> waiting_{};
    size_t waiting_count_ = 0;
    std::array<std::array<uint8_t, 256>, 2> waiting_command_{};
    bool ttype_waiting_ = false;
    bool naws_waiting_ = false;
    // What service() sends at once: every negotiation waiting, then the two reports.
    static constexpr size_t report_room = 32; // a NAWS report and a TTYPE IS
    std::array<uint8_t, 3 * 512 + report_room> answers_;
};

} // namespace pc
