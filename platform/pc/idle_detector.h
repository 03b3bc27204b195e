// Notices a program that keeps polling and finds nothing, so the machine can let it sleep.
//
// Polling requests that find nothing (an empty input status, an unchanged mouse status, the shift
// flags, a time-slice release, a line status with no data) are idle polls; anything else the
// program does (output, a key read, a handler run) is activity and starts the count again. After
// idle_polls_to_sleep idle polls in a row the program is taken to be waiting. After a wake the
// count starts again, so the program looks at every device before it can sleep once more.
//
// A hardware interrupt handler may have left work in the program's own memory (received bytes in
// its ring) that the program drains without any request but its polls; each such handler run
// therefore grants irq_credit_polls idle polls before the count starts, enough to empty a receive
// ring a byte per pass.
//
// A program that waits for the UART's transmitter (a line status read that finds THR still full)
// cannot drain its ring meanwhile: those polls count without touching the credit, so it sleeps
// until the frame ends and keeps the credit for the polls that drain the ring afterwards.
//
// waits_on_ticks: the program waited for the clock (a time-slice release) during this idle run, so
// its sleep must end at the next timer tick; a program that only waits for input is not woken for
// ticks.
#pragma once

#include <cstdint>

namespace pc {

class IdleDetector {
  public:
    static constexpr int idle_polls_to_sleep = 32;
    static constexpr int irq_credit_polls = 2048;
    static constexpr int idle_run_limit = 1 << 20; // counted no further

    // Every request of the program reports one of these, so they stay inline.
    void activity() {
        polls_ = 0;
        run_ = 0;
        waits_on_ticks_ = false;
    }
    void hardware_interrupt() {
        activity();
        credit_ = irq_credit_polls;
    }
    // True when the program should sleep now.
    bool idle_poll(bool waits_on_ticks) {
        if (waits_on_ticks) waits_on_ticks_ = true;
        if (run_ < idle_run_limit) ++run_;
        if (credit_ > 0) {
            --credit_;
            return false;
        }
        if (polls_ < idle_polls_to_sleep) ++polls_;
        return polls_ >= idle_polls_to_sleep;
    }
    // A poll that finds the transmitter still busy; true when the program should sleep now.
    bool send_wait() {
        run_ = 0; // a program with something to send has not run out of work
        if (polls_ < idle_polls_to_sleep) ++polls_;
        return polls_ >= idle_polls_to_sleep;
    }
    bool waits_on_ticks() const { return waits_on_ticks_; }
    int idle_polls() const { return polls_; }
    // Idle polls in a row, the credited ones included, and no wait to send among them: how long
    // the program has found nothing to do.
    int idle_run() const { return run_; }

  private:
    int polls_ = 0;
    int run_ = 0;
    int credit_ = 0;
    bool waits_on_ticks_ = false;
};

} // namespace pc
