/*
 * Plays the far end of a serial line from a script held in memory. Bytes made to arrive go
 * straight to the receive queue or wait in a time-ordered list, which service() empties as it
 * moves the clock on. Each byte sent is recorded with that clock and checked against the reply
 * rules, whose answers take the same timed path.
 */
#include "platform/lines/scripted_line.h"

#include <algorithm>
#include <utility>

namespace pc {

void ScriptedLine::arrive(std::string_view bytes) {
    received_.append(bytes.data(), bytes.size());
}

void ScriptedLine::arrive_at(int64_t due_ns, std::string bytes) {
    // The clock is the one last given to service(), so a reply with no delay is readable before
    // send() returns.
    if (due_ns <= now_ns_) {
        arrive(bytes);
        return;
    }
    // Keep arrival order: after everything due at the same moment or earlier.
    auto at = std::upper_bound(pending_.begin(), pending_.end(), due_ns,
                               [](int64_t t, const Pending& p) { return t < p.due_ns; });
    pending_.insert(at, Pending{due_ns, std::move(bytes)});
}

void ScriptedLine::reply_to(std::string trigger, std::string reply, int64_t delay_ns) {
    rules_.push_back(Rule{std::move(trigger), std::move(reply), delay_ns});
}

void ScriptedLine::restart() {
    received_.clear();
    pending_.clear();
    rules_.clear();
    sent_.clear();
    sent_at_ns_.clear();
    format_ = LineFormat{};
    dtr_ = false;
    rts_ = false;
    now_ns_ = 0;
}

int ScriptedLine::peek_received() {
    return received_.empty() ? -1 : received_.front();
}

void ScriptedLine::take_received() {
    if (!received_.empty()) received_.pop_front();
}

void ScriptedLine::send(uint8_t byte) {
    sent_.push_back(char(byte));
    sent_at_ns_.push_back(now_ns_);
    for (const Rule& r : rules_) {
        // The whole record is matched, so a trigger may span many sends and overlap itself: "aa"
        // fires twice in "aaa". An empty trigger would match every byte, so it is passed over.
        if (!r.trigger.empty() && sent_.ends_with(r.trigger)) {
            arrive_at(now_ns_ + r.delay_ns, r.reply);
            break;
        }
    }
}

void ScriptedLine::set_modem_control(bool dtr, bool rts) {
    dtr_ = dtr;
    rts_ = rts;
}

void ScriptedLine::service(int64_t now_ns) {
    now_ns_ = now_ns;
    size_t n = 0;
    while (n < pending_.size() && pending_[n].due_ns <= now_ns) arrive(pending_[n++].bytes);
    pending_.erase(pending_.begin(), pending_.begin() + long(n));
}

void ScriptedLine::add_wait(WaitSet& wait) {
    if (!pending_.empty()) wait.due_at(pending_.front().due_ns);
}

} // namespace pc
