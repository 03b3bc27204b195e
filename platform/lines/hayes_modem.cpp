/*
 * Runs the modem as a state machine over mode_. Bytes from the PC enter through send(), which
 * hands them to the command-line parser or the telnet session, or drops the call while dialling.
 * service() has to be called repeatedly, as dial() only starts a call: the connection, its
 * timeout, received data and the end of the escape are all noticed there. What the PC is to read
 * goes through to_pc_, while far-end data that arrives outside online mode waits in held_.
 * end_call() is the one way back to command mode.
 */
#include "platform/lines/hayes_modem.h"

#include <algorithm>
#include <cctype>

namespace pc {

namespace {

// Accepted as a backspace in command lines beside the character in S5.
constexpr uint8_t del = 127;

// Commands are ASCII, whatever the program's locale.
uint8_t upper(uint8_t b) {
    return b >= 'a' && b <= 'z' ? uint8_t(b - 'a' + 'A') : b;
}

struct Address {
    std::string host;
    uint16_t port = ModemCore::default_port;
    bool valid = true;
};

// host, host:port, [v6]:port; a bare IPv6 address (several colons) has no port.
Address parse_address(std::string_view text) {
    // "host:2323" gives host and port 2323; "host" alone keeps port 23. Failures come back with
    // valid false, so the caller can delay its answer.
    Address a;
    std::string_view port_text;
    if (!text.empty() && text.front() == '[') {
        size_t close = text.find(']');
        if (close == std::string_view::npos) return {std::string(text), 0, false};
        // The brackets stay part of the host.
        a.host = std::string(text.substr(0, close + 1));
        std::string_view rest = text.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':') return {a.host, 0, false};
            port_text = rest.substr(1);
        }
    } else {
        size_t colon = text.find(':');
        // Just one colon separates a port. "::1" has more, so the whole text becomes the host.
        if (colon != std::string_view::npos &&
            text.find(':', colon + 1) == std::string_view::npos) {
            a.host = std::string(text.substr(0, colon));
            port_text = text.substr(colon + 1);
            if (port_text.empty()) a.valid = false;
        } else {
            a.host = std::string(text);
        }
    }
    if (!port_text.empty()) {
        unsigned port = 0;
        for (char c : port_text) {
            // Testing port before the next multiplication keeps it from overflowing: at most 65535
            // * 10 + 9 is ever computed.
            if (!std::isdigit(static_cast<unsigned char>(c)) || port > 65535) {
                a.valid = false;
                break;
            }
            port = port * 10 + unsigned(c - '0');
        }
        // Catches what the loop lets through when the last digit makes the number too large, such
        // as 70000, and also port 0.
        if (port == 0 || port > 65535) a.valid = false;
        a.port = uint16_t(port);
    }
    if (a.host.empty()) a.valid = false;
    return a;
}

} // namespace

// What the command interpreter may ask of the modem, passed on to it.
class ModemCommands final : public ModemActions {
  public:
    explicit ModemCommands(ModemCore& modem) : modem_(modem) {}
    // A live reference, so in "E0V0" each change counts at once, also for the result of the same
    // line.
    ModemSettings& settings() override { return modem_.settings_; }
    void reset() override { modem_.reset(); }
    void hang_up() override { modem_.hang_up(); }
    void dial(std::string_view address) override { modem_.dial(address); }
    void go_online() override { modem_.go_online(); }
    void answer() override { modem_.answer(); }
    void information(std::string_view text) override { modem_.information(text); }

  private:
    ModemCore& modem_;
};

ModemCore::ModemCore(Clock clock) : clock_(std::move(clock)) {
    // Room from the start for the echo of a command line and its results.
    to_pc_.reserve(512);
}

ModemCore::~ModemCore() = default;

int ModemCore::peek_received() const {
    // -1 cannot be mistaken for data, since bytes are 0 to 255.
    return to_pc_.empty() ? -1 : to_pc_.front();
}

void ModemCore::take_received() {
    if (!to_pc_.empty()) to_pc_.pop_front();
}

int ModemCore::receive() {
    if (to_pc_.empty()) return -1;
    const int byte = to_pc_.front();
    to_pc_.pop_front();
    return byte;
}

bool ModemCore::ready_to_send() const {
    // Only online bytes go to TCP, so a backlog never holds back keys typed in the other modes.
    return !(mode_ == Mode::online && link_ && link_->queued_output() >= send_room);
}

void ModemCore::send(uint8_t byte) {
    switch (mode_) {
    case Mode::command:
    case Mode::online_command: command_byte(byte); break;
    // The key itself is dropped, neither echoed nor parsed.
    case Mode::dialling: end_call(true); break; // any key abandons the call
    case Mode::online: online_byte(byte); break;
    }
}

void ModemCore::set_modem_control(bool dtr, bool) {
    // Dropping DTR hangs up, as a modem set to &D2 does.
    if (dtr_ && !dtr && (mode_ != Mode::command)) end_call(true);
    dtr_ = dtr;
}

void ModemCore::set_format(const LineFormat& format) {
    // A rate of 0 keeps the previous one, which CONNECT reports from X1 on.
    if (format.baud != 0) rate_bps_ = format.baud;
}

void ModemCore::service(int64_t now_ns) {
    if (link_) link_->service();
    if (telnet_) telnet_->service();
    switch (mode_) {
    case Mode::command: break;
    case Mode::dialling: check_dial(now_ns); break;
    case Mode::online:
        read_network();
        if (!call_alive()) {
            end_call(true); // everything received before the close is already queued
            break;
        }
        check_escape(now_ns);
        break;
    case Mode::online_command:
        read_network();
        if (!call_alive()) {
            // Must come before end_call, which clears held_. The PC thus gets the last data first
            // and NO CARRIER after it.
            to_pc_.append(held_.unread());
            held_.clear();
            end_call(true);
        }
        break;
    }
}

void ModemCore::add_wait(WaitSet& wait) const {
    // The same sum that read_network limits, so both agree on when there is room.
    if (link_) link_->add_wait(wait, to_pc_.size() + held_.size() < receive_room);
    if (mode_ == Mode::dialling) {
        // Two deadlines in turn: with S7 at 50, the first wake is 2 s after the CR, when a result
        // may first be given, and the next at 50 s, when the call is given up.
        int64_t earliest = dial_cr_ns_ + min_dial_ns;
        wait.due_at(clock_() < earliest
                        ? earliest
                        : dial_cr_ns_ + std::max(settings_.carrier_wait_ns(), min_dial_ns));
    }
    // With S12 at 50 the guard is 50 * 20 ms = 1 s, so the escape completes 1 s after the third
    // '+'.
    if (mode_ == Mode::online && plus_run_ == 3) wait.due_at(last_plus_ns_ + settings_.guard_ns());
    if (held_since_ns_ >= 0) wait.due_at(held_since_ns_ + held_byte_wait_ns);
}

uint8_t ModemCore::modem_status_inputs() const {
    uint8_t inputs = 0x10 | 0x20; // CTS and DSR: the modem is always ready
    // 0x80 is carrier detect. It stays on in online command mode because the call is kept.
    if ((mode_ == Mode::online || mode_ == Mode::online_command) && call_alive()) inputs |= 0x80;
    return inputs;
}

// ---- Command mode ------------------------------------------------------------------------------

void ModemCore::command_byte(uint8_t byte) {
    // Echo comes before parsing, so the CR is echoed ahead of the result and a line that turns
    // echo off is still echoed whole.
    if (settings_.echo) to_pc_.push_back(byte);
    switch (line_state_) {
    case LineState::idle:
        if (upper(byte) == 'A') line_state_ = LineState::got_a;
        return;
    case LineState::got_a:
        if (upper(byte) == 'T') {
            line_state_ = LineState::body;
            line_length_ = 0;
            line_overflow_ = false;
        } else if (byte == '/') {
            line_state_ = LineState::idle;
            // A/ runs at once, without a CR. Before any line has been stored the length is 0, and
            // the empty line answers OK.
            run_line({last_line_.data(), last_line_length_});
        } else if (upper(byte) != 'A') {
            line_state_ = LineState::idle;
        }
        return;
    case LineState::body:
        // The S3 and S5 characters are tested before printable ones, so they act as controls
        // whatever values the registers hold.
        if (byte == settings_.line_end()) {
            line_state_ = LineState::idle;
            // A line of more than 80 characters is refused whole, since running its cut-off start
            // could dial a wrong address. The line kept for A/ stays as it was.
            if (line_overflow_) {
                give(ModemResult::error);
                return;
            }
            std::copy_n(line_.data(), line_length_, last_line_.data());
            last_line_length_ = line_length_;
            run_line({line_.data(), line_length_});
        } else if (byte == settings_.backspace() || byte == del) {
            if (line_length_ > 0) --line_length_;
        } else if (byte >= ' ') {
            if (line_length_ < max_command_line)
                line_[line_length_++] = char(byte);
            else
                line_overflow_ = true;
        }
        return;
    }
}

void ModemCore::run_line(std::string_view line) {
    ModemCommands commands(*this);
    // No value means the command answers for itself, as dialling does; giving a result here too
    // would answer twice.
    if (auto result = run_command_line(line, commands)) give(*result);
}

void ModemCore::give(ModemResult result) {
    append_result(to_pc_, result, settings_, rate_bps_);
}

void ModemCore::information(std::string_view text) {
    append_information(to_pc_, text, settings_);
}

void ModemCore::reset() {
    // Silent, because the command line that asked for this still gives its own result.
    if (mode_ != Mode::command) end_call(false);
    settings_.reset();
}

void ModemCore::hang_up() {
    if (mode_ != Mode::command) end_call(false);
}

void ModemCore::answer() {
    // Nobody calls a network modem: there is no carrier to answer.
    give(ModemResult::no_carrier);
}

void ModemCore::go_online() {
    if (mode_ != Mode::online_command || !call_alive()) {
        give(ModemResult::no_carrier);
        return;
    }
    // The mode changes first, then CONNECT is queued ahead of the data held meanwhile.
    mode_ = Mode::online;
    give(ModemResult::connect);
    to_pc_.append(held_.unread());
    held_.clear();
    // The silence before an escape is counted from here, so a '+' typed right after CONNECT does
    // not begin one.
    last_data_ns_ = clock_();
    plus_run_ = 0;
}

// ---- Dialling ----------------------------------------------------------------------------------

void ModemCore::dial(std::string_view text) {
    // Dialling from online command mode replaces the kept call without a NO CARRIER.
    if (mode_ != Mode::command) end_call(false);
    dial_cr_ns_ = clock_();
    mode_ = Mode::dialling;
    held_.clear();
    Address address = parse_address(text);
    dial_failed_ = !address.valid;
    // No answer yet: check_dial reports NO CARRIER once min_dial_ns has passed, just as for a call
    // that failed.
    if (dial_failed_) return;
    link_.emplace();
    // Both callbacks look link_ up at each call, as end_call destroys the link before the session.
    telnet_.emplace(
        [this](const uint8_t* bytes, size_t count) {
            if (link_) link_->send(bytes, count);
        },
        [this] { return link_ ? link_->queued_output() : 0; });
    link_->start(address.host, address.port);
}

void ModemCore::check_dial(int64_t now) {
    // The mode is still dialling, so these bytes go to held_ and wait for CONNECT.
    read_network();
    if (now - dial_cr_ns_ < min_dial_ns) return;
    TcpLink::State state = link_ ? link_->state() : TcpLink::State::failed;
    // Tested before the timeout: with S7 at 1, a call that is open when the 2 s minimum ends still
    // connects.
    if (!dial_failed_ && (state == TcpLink::State::open || state == TcpLink::State::closed)) {
        // A call closed again already connects first, so what the far end said is passed on;
        // the close then ends it as usual.
        connect_now();
        return;
    }
    if (dial_failed_ || state == TcpLink::State::failed || state == TcpLink::State::idle ||
        now - dial_cr_ns_ >= settings_.carrier_wait_ns())
        end_call(true);
}

void ModemCore::connect_now() {
    mode_ = Mode::online;
    give(ModemResult::connect);
    to_pc_.append(held_.unread());
    held_.clear();
    last_data_ns_ = clock_();
    plus_run_ = 0;
    // For a call already closed, the PC sees CONNECT, the held data and then NO CARRIER.
    if (!call_alive()) end_call(true);
}

void ModemCore::end_call(bool say_no_carrier) {
    // to_pc_ is left alone, so bytes already queued still reach the PC. Settings survive too.
    link_.reset();
    telnet_.reset();
    held_since_ns_ = -1;
    held_.clear();
    plus_run_ = 0;
    dial_failed_ = false;
    mode_ = Mode::command;
    line_state_ = LineState::idle;
    if (say_no_carrier) give(ModemResult::no_carrier);
}

bool ModemCore::call_alive() const {
    return link_ && link_->open();
}

void ModemCore::read_network() {
    if (!link_ || !telnet_) return;
    ByteQueue& target = mode_ == Mode::online ? to_pc_ : held_;
    for (;;) {
        // Both queues share one limit: with 16000 bytes waiting, the next read takes at most 384.
        size_t used = to_pc_.size() + held_.size();
        if (used >= receive_room) return;
        size_t n =
            link_->receive(read_buffer_.data(), std::min(read_buffer_.size(), receive_room - used));
        if (n == 0) break;
        telnet_->from_network(read_buffer_.data(), n, target);
        // New bytes settle what the session held before; if it holds one again, its wait starts
        // afresh below.
        held_since_ns_ = -1;
    }
    if (!telnet_->holds_a_byte()) return;
    const int64_t now = clock_();
    // The first look only notes the time; a later one, at least 100 ms on, releases the byte.
    if (held_since_ns_ < 0) {
        held_since_ns_ = now;
    } else if (now - held_since_ns_ >= held_byte_wait_ns) {
        telnet_->release_held(target);
        held_since_ns_ = -1;
    }
}

// ---- Online ------------------------------------------------------------------------------------

void ModemCore::online_byte(uint8_t byte) {
    int64_t now = clock_();
    int64_t guard = settings_.guard_ns();
    uint8_t escape = settings_.escape_char();
    // An S2 value above 127 turns the escape off.
    if (escape <= 127 && byte == escape) {
        if (plus_run_ == 0) {
            // The first '+' counts only after a full guard time of silence; otherwise it is plain
            // data.
            plus_run_ = now - last_data_ns_ >= guard ? 1 : 0;
        } else if (plus_run_ < 3) {
            int64_t gap = now - last_plus_ns_;
            // Too long a pause between them: this one may begin a new escape.
            plus_run_ = gap <= guard ? plus_run_ + 1 : 1;
        } else {
            plus_run_ = 0; // a fourth '+' is data
        }
        last_plus_ns_ = now;
    } else {
        plus_run_ = 0;
    }
    // Escape characters count as data too, so a '+' soon after a failed run cannot begin a new
    // one.
    last_data_ns_ = now;
    if (telnet_) telnet_->to_network(&byte, 1);
}

void ModemCore::check_escape(int64_t now) {
    // Called from service(), since the closing silence brings no byte to trigger it. Any byte sent
    // in that time has already changed plus_run_.
    if (plus_run_ != 3 || now - last_plus_ns_ < settings_.guard_ns()) return;
    plus_run_ = 0;
    mode_ = Mode::online_command;
    give(ModemResult::ok);
}

} // namespace pc
