#include "platform/pc/idle_detector.h"

namespace pc {

void IdleDetector::activity() {
    polls_ = 0;
    run_ = 0;
    waits_on_ticks_ = false;
}

void IdleDetector::hardware_interrupt() {
    activity();
    credit_ = irq_credit_polls;
}

bool IdleDetector::idle_poll(bool waits_on_ticks) {
    if (waits_on_ticks) waits_on_ticks_ = true;
    if (run_ < idle_run_limit) ++run_;
    if (credit_ > 0) {
        --credit_;
        return false;
    }
    if (polls_ < idle_polls_to_sleep) ++polls_;
    return polls_ >= idle_polls_to_sleep;
}

bool IdleDetector::send_wait() {
    run_ = 0; // a program with something to send has not run out of work
    if (polls_ < idle_polls_to_sleep) ++polls_;
    return polls_ >= idle_polls_to_sleep;
}

} // namespace pc
