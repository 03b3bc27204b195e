// A line for tests: the far end is a script. Bytes the test makes arrive are held until the UART
// takes them (like every line, it never drops a byte); bytes the program sends are recorded with
// the time each went on the wire (the machine's clock as of the line's last service, which the
// machine runs at every request before the UART hands it a byte); reply rules make the far end
// answer when what was sent ends with a trigger, after a delay on the machine's clock.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/lines/byte_queue.h"
#include "platform/pc/line.h"

namespace pc {

class ScriptedLine : public Line {
  public:
    // Bytes from the far end, arriving now, or at due_ns on the machine's clock.
    void arrive(std::string_view bytes);
    void arrive_at(int64_t due_ns, std::string bytes);
    // Whenever what was sent ends with trigger, reply arrives delay_ns later. The first rule that
    // matches fires; every rule may fire again.
    void reply_to(std::string trigger, std::string reply, int64_t delay_ns);
    // Back to what a new line is, nothing arrived, sent or scripted; the room its queues took
    // stays for the next use (a harness that starts afresh for every input keeps its lines).
    void restart();

    const std::string& sent() const { return sent_; }
    // When each byte of sent() was sent, on the machine's clock.
    const std::vector<int64_t>& sent_at_ns() const { return sent_at_ns_; }
    size_t waiting() const { return received_.size(); } // arrived, not yet taken by the UART
    bool done() const { return received_.empty() && pending_.empty(); } // nothing more to come
    const LineFormat& format() const { return format_; }
    bool dtr() const { return dtr_; }
    bool rts() const { return rts_; }

    int peek_received() override;
    void take_received() override;
    void send(uint8_t byte) override;
    void set_format(const LineFormat& format) override { format_ = format; }
    void set_modem_control(bool dtr, bool rts) override;
    void service(int64_t now_ns) override;
    void add_wait(WaitSet& wait) override;

  private:
    struct Pending {
        int64_t due_ns;
        std::string bytes;
    };
    struct Rule {
        std::string trigger;
        std::string reply;
        int64_t delay_ns;
    };

    ByteQueue received_;
    std::vector<Pending> pending_; // in order of arrival time
    std::vector<Rule> rules_;
    std::string sent_;
    std::vector<int64_t> sent_at_ns_;
    LineFormat format_{};
    bool dtr_ = false;
    bool rts_ = false;
    int64_t now_ns_ = 0;
};

} // namespace pc
