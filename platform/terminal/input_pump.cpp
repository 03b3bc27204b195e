/*
 * Turns terminal bytes into events and hands them on in arrival order. feed and flush let the
 * decoder append to a scratch vector, which queue empties into the pending deque; deliver then
 * drains that from the front until an event has to wait. Times come from the caller, and due_ns
 * tells it when to call again.
 */
#include "platform/terminal/input_pump.h"

#include <algorithm>

namespace pc {

void InputPump::feed(const uint8_t* bytes, size_t count, int64_t now_ns, InputTarget& target) {
    decoder_.feed(bytes, count, now_ns, decoded_);
    queue(target);
}

void InputPump::flush(int64_t now_ns, InputTarget& target) {
    decoder_.flush(now_ns, decoded_);
    queue(target);
}

void InputPump::queue(InputTarget& target) {
    for (const InputEvent& e : decoded_) {
        // Tested before the size limit, so motion still updates the last report when the queue is
        // full.
        if (e.kind == InputEvent::Kind::mouse && !pending_.empty() &&
            pending_.back().kind == InputEvent::Kind::mouse &&
            pending_.back().buttons == e.buttons && pending_.back().shift == e.shift) {
            pending_.back() = e;
            continue;
        }
        if (pending_.size() >= max_pending_events) {
            if (e.kind == InputEvent::Kind::key) target.bell();
            continue;
        }
        pending_.push_back(e);
    }
    // The decoder appends, so events left here would be queued again next time.
    decoded_.clear();
}

// False when the report must wait for the program to see the change before it.
bool InputPump::deliver_mouse(const InputEvent& e, int64_t now_ns, InputTarget& target) {
    const bool change = e.buttons != delivered_buttons_;
    if (change && unseen_button_change_) {
        // The wait starts at the first refused attempt: refused at 5 ms, the report goes through
        // from 105 ms even if unread.
        if (button_wait_since_ns_ == never) button_wait_since_ns_ = now_ns;
        if (now_ns - button_wait_since_ns_ < button_wait_ns) return false;
    }
    button_wait_since_ns_ = never;
    target.shift_state(e.shift);
    target.mouse_report(e.col, e.row, e.buttons);
    if (change) unseen_button_change_ = true;
    delivered_buttons_ = e.buttons;
    return true;
}

bool InputPump::deliver(int64_t now_ns, InputTarget& target) {
    if (unseen_button_change_ && target.mouse_report_seen()) unseen_button_change_ = false;
    bool delivered = false;
    while (!pending_.empty()) {
        // A blocked front event holds back everything behind it, which keeps keys and clicks in
        // order.
        const InputEvent& e = pending_.front();
        if (e.kind == InputEvent::Kind::key) {
            if (target.keyboard_full()) break; // the program takes keys at its own pace
            target.key_arrived(e.keystroke);
        } else if (e.kind == InputEvent::Kind::shift) {
            target.shift_state(e.shift);
        } else if (!deliver_mouse(e, now_ns, target)) {
            break;
        }
        pending_.pop_front();
        delivered = true;
    }
    return delivered;
}

int64_t InputPump::due_ns() const {
    int64_t due = decoder_.flush_due_ns();
    // Keys waiting for keyboard room add no deadline.
    if (button_wait_since_ns_ != never) due = std::min(due, button_wait_since_ns_ + button_wait_ns);
    return due;
}

} // namespace pc
