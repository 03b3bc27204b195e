// Idle detection: a program that keeps polling and finds nothing sleeps in the front end; a busy
// program never does; a program waiting for input is not woken for ticks, one waiting on the tick
// counter is.
#include <gtest/gtest.h>

#include <vector>

#include "platform/pc.h"
#include "platform/pc/front_end.h"
#include "platform/pc/idle_detector.h"
#include "platform/pc/io_ports.h"
#include "platform/pc/machine.h"
#include "platform/pc/timer_tick.h"

namespace {

constexpr int64_t ms = 1'000'000;

// A front end that records every sleep and lets a fixed time pass in each, then presses a key
// after a given number of sleeps.
struct RecordingFront : pc::FrontEnd {
    int64_t t = 0;
    int64_t sleep_ns = 1000 * ms;
    int key_after_sleeps = 1;
    std::vector<pc::WaitSet> sleeps;

    int64_t now_ns() override { return t; }
    void poll_input(pc::Machine&) override {}
    void sleep(pc::Machine& m, const pc::WaitSet& wait) override {
        sleeps.push_back(wait);
        t = std::min(t + sleep_ns, wait.deadline_ns);
        if (int(sleeps.size()) == key_after_sleeps) m.key_arrived(0x1E61);
    }
    void bell() override {}
    void write_real(int, const void*, size_t) override {}
    int read_real_stdin() override { return -1; }
};

uint16_t tick_count = 0;
void count_tick() {
    ++tick_count;
}

TEST(Idle, AProgramWaitingForAKeySleepsUntilItComesAndGetsTheTicksAfterwards) {
    RecordingFront front;
    pc::Machine m(front);
    tick_count = 0;
    pc::hook_interrupt(count_tick, 1000, 0x1C);
    int polls = 0;
    while (!pc::dos_input_status()) ++polls;
    ASSERT_EQ(front.sleeps.size(), 1u);
    EXPECT_EQ(front.sleeps[0].deadline_ns, pc::WaitSet::never) << "not woken for ticks";
    EXPECT_EQ(polls, pc::IdleDetector::idle_polls_to_sleep);
    EXPECT_EQ(tick_count, 18) << "the ticks of the second slept through arrive on waking";
}

TEST(Idle, ABusyWaitOnTicksSleepsUntilEachTick) {
    RecordingFront front;
    front.key_after_sleeps = 1000;
    pc::Machine m(front);
    tick_count = 0;
    pc::hook_interrupt(count_tick, 1000, 0x1C);
    pc::TimerTick timer(0);
    while (tick_count < 3) pc::release_time_slice();
    ASSERT_EQ(front.sleeps.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(front.sleeps[i].deadline_ns, timer.next_due_ns());
        timer.take_due(timer.next_due_ns());
    }
}

TEST(Idle, ABusyProgramNeverSleeps) {
    RecordingFront front;
    pc::Machine m(front);
    pc::bios_set_video_mode(3);
    for (int i = 0; i < 10'000; ++i) {
        pc::dos_input_status();
        uint16_t b, x, y;
        pc::mouse_driver_status(b, x, y);
        pc::dos_write(1, "x", 1); // output between the polls: the program is working
    }
    EXPECT_TRUE(front.sleeps.empty());
}

TEST(Idle, MouseAndShiftPollsAreIdleToo) {
    RecordingFront front;
    pc::Machine m(front);
    uint16_t b, x, y;
    for (int i = 0; i < 100 && front.sleeps.empty(); ++i) {
        pc::mouse_driver_status(b, x, y);
        pc::bios_shift_flags();
    }
    EXPECT_EQ(front.sleeps.size(), 1u);
}

TEST(Idle, AfterAWakeTheProgramLooksAtEveryDeviceBeforeSleepingAgain) {
    // The wake brings a key, but the program first polls the mouse: it must not be put back to
    // sleep before it reaches the keyboard.
    RecordingFront front;
    pc::Machine m(front);
    uint16_t b, x, y;
    for (int pass = 0; pass < 100; ++pass) {
        pc::mouse_driver_status(b, x, y);
        if (pc::dos_input_status()) break;
    }
    EXPECT_EQ(front.sleeps.size(), 1u);
    EXPECT_EQ(pc::bios_read_key(), 0x1E61);
}

TEST(Idle, AHardwareInterruptGrantsTimeToDrainWhatItLeft) {
    pc::IdleDetector idle;
    int polls = 0;
    while (!idle.idle_poll(false)) ++polls;
    EXPECT_EQ(polls, pc::IdleDetector::idle_polls_to_sleep - 1);
    idle.hardware_interrupt();
    polls = 0;
    while (!idle.idle_poll(false)) ++polls;
    EXPECT_EQ(polls,
              pc::IdleDetector::irq_credit_polls + pc::IdleDetector::idle_polls_to_sleep - 1);
    idle.activity();
    EXPECT_FALSE(idle.waits_on_ticks());
    idle.idle_poll(true);
    EXPECT_TRUE(idle.waits_on_ticks());
    idle.activity();
    EXPECT_FALSE(idle.waits_on_ticks()) << "only a wait on ticks in this idle run counts";
}

TEST(Idle, APendingBreakIsNotSleptOn) {
    RecordingFront front;
    pc::Machine m(front);
    front.key_after_sleeps = 1000;
    pc::hook_interrupt([] {}, 5000, 0x23);
    for (int i = 0; i < 40; ++i) pc::dos_input_status(); // now sleeping at each poll
    const size_t slept = front.sleeps.size();
    EXPECT_GT(slept, 0u);
    m.break_signal();
    m.note_idle_poll(); // the break runs at the very next request: no sleep before it
    EXPECT_EQ(front.sleeps.size(), slept);
}

} // namespace
