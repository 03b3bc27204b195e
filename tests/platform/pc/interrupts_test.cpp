// The vector table and hook facility, the timer tick on the virtual clock, and the break.
#include <gtest/gtest.h>
#include <signal.h>

#include <vector>

#include "platform/headless/headless.h"
#include "platform/pc.h"
#include "platform/pc/interrupts.h"
#include "platform/pc/io_ports.h"
#include "platform/pc/machine.h"

namespace {

using pc::Headless;

// Handlers are plain functions without a context argument, so they report through globals, which
// outlive a test. A test that checks this count sets it to zero first.
int ticks = 0;
void on_tick() {
    ++ticks;
}
int other = 0;
void on_other() {
    ++other;
}

// Vector values are only compared with each other, never with fixed numbers. Each hook keeps the
// vector it replaces, so two hooks need two unhooks to get back to the start, and the first unhook
// must bring back the first hook rather than the default.
TEST(Interrupts, VectorsStartDistinctAndUnhookRestoresThemExactly) {
    Headless h;
    h.run([] {
        const pc::Vector tick_before = pc::get_interrupt_vector(0x1C);
        EXPECT_NE(tick_before, pc::get_interrupt_vector(0x23));
        EXPECT_NE(tick_before, pc::get_interrupt_vector(0x0C));
        pc::hook_interrupt(on_tick, 1000, 0x1C);
        const pc::Vector hooked = pc::get_interrupt_vector(0x1C);
        EXPECT_NE(hooked, tick_before);
        pc::hook_interrupt(on_other, 100, 0x1C); // hooks nest
        EXPECT_NE(pc::get_interrupt_vector(0x1C), hooked);
        pc::unhook_interrupt(0x1C);
        EXPECT_EQ(pc::get_interrupt_vector(0x1C), hooked);
        pc::unhook_interrupt(0x1C);
        EXPECT_EQ(pc::get_interrupt_vector(0x1C), tick_before);
        pc::unhook_interrupt(0x1C); // nothing kept: nothing changes
        EXPECT_EQ(pc::get_interrupt_vector(0x1C), tick_before);
    });
}

// Runs on a bare Interrupts with no machine around it. The last hook wins and does not chain to
// the one below: on_other stays at 0 until the unhook uncovers it.
TEST(Interrupts, TheHookedHandlerAloneServesTheVector) {
    ticks = other = 0;
    pc::Interrupts in;
    in.hook(on_other, 128, 0x0C);
    in.hook(on_tick, 128, 0x0C);
    EXPECT_TRUE(in.raise(0x0C));
    EXPECT_EQ(ticks, 1);
    EXPECT_EQ(other, 0);
    in.unhook(0x0C);
    in.raise(0x0C);
    EXPECT_EQ(other, 1);
}

// The first callback of Events stands for the end of interrupt. 0x0B is the vector of IRQ 3 and
// calls it once, 0x1C adds nothing, so the count is 1.
TEST(Interrupts, AnUnhookedHardwareVectorSendsTheEndOfInterrupt) {
    int eois = 0;
    pc::Interrupts in(pc::Interrupts::Events{[&] { ++eois; }, nullptr});
    in.raise(0x0B);
    in.raise(0x1C); // a software vector: its default does nothing
    EXPECT_EQ(eois, 1);
}

// Lets the handler reach the Interrupts object under test; it must be set before the first raise.
pc::Interrupts* nested = nullptr;
int depth = 0, max_depth = 0;
// Raises its own vector while still running. If that raise got through, depth would reach 2 and
// max_depth would keep it after the return.
void reentering() {
    ++depth;
    max_depth = std::max(max_depth, depth);
    EXPECT_FALSE(nested->raise(0x23)) << "not entered again while it runs";
    nested->raise(0x1C); // another vector may interrupt it
    --depth;
}

TEST(Interrupts, AHandlerIsNotEnteredAgainWhileItRuns) {
    ticks = 0;
    pc::Interrupts in;
    nested = &in;
    in.hook(reentering, 5000, 0x23);
    in.hook(on_tick, 1000, 0x1C);
    EXPECT_TRUE(in.raise(0x23));
    EXPECT_EQ(max_depth, 1);
    // The single tick was raised from inside the break handler, so the block is per vector and
    // does not hold back other interrupts.
    EXPECT_EQ(ticks, 1);
}

TEST(Interrupts, TickRateOnTheVirtualClock) {
    ticks = 0;
    Headless h;
    // The key at 10 s is what ends the polling loop, so the script's wait sets the measured span.
    h.wait_ms(10'000).type("k");
    h.run([] {
        pc::hook_interrupt(on_tick, 1000, 0x1C);
        while (!pc::dos_input_status()) {
        }
    });
    // 1193182 / 65536 Hz for 10 s is 182.06 ticks.
    EXPECT_NEAR(ticks, 182, 1);
}

uint16_t tick_count = 0;
void count_tick() {
    ++tick_count;
}

// delay_ticks as the program writes it: a busy wait on the counter that releases its time slice.
void delay_ticks(uint16_t n) {
    // The loop ends only when the count exceeds n, so n + 1 ticks must arrive: with n = 5 it
    // returns at the sixth. count_tick has to be hooked on 0x1C beforehand, or the counter never
    // moves.
    tick_count = 0;
    while (tick_count <= n) pc::release_time_slice();
}

TEST(Interrupts, ABusyWaitOnTheTickCounterAdvancesTheClockTickByTick) {
    Headless h;
    double after = 0;
    h.run([&] {
        pc::hook_interrupt(count_tick, 1000, 0x1C);
        delay_ticks(5);
        after = h.virtual_ms();
    });
    // Six ticks from the start: 6 * 54.925 ms.
    EXPECT_NEAR(after, 329.6, 0.1);
}

TEST(Interrupts, AWaitOnTicksEndsAfterTheLimitWhenTheScriptIsDone) {
    Headless h;
    // The loop below has no exit of its own, so this limit has to end the run. The tolerance of 55
    // ms is about one tick.
    h.tick_wait_limit_ms(1000);
    const pc::RunResult r = h.run([] {
        pc::hook_interrupt(count_tick, 1000, 0x1C);
        for (;;) pc::release_time_slice();
    });
    EXPECT_TRUE(r.exhausted);
    EXPECT_NEAR(h.virtual_ms(), 1000, 55);
}

int break_runs = 0;
double break_at_ms = -1;
Headless* harness = nullptr;
void on_break() {
    ++break_runs;
    break_at_ms = harness->virtual_ms();
}

// The handler returns here, so the program goes on polling until the key 100 ms after the signal.
// That leaves time for a second, wrong run of the handler to show in break_runs.
TEST(Interrupts, ASignalRunsTheBreakHandlerAtTheNextRequest) {
    for (int signo : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signo);
        break_runs = 0;
        Headless h;
        harness = &h;
        h.wait_ms(250).signal(signo).wait_ms(100).type("k");
        h.run([] {
            pc::hook_interrupt(on_break, 5000, 0x23);
            while (!pc::dos_input_status()) {
            }
        });
        EXPECT_EQ(break_runs, 1);
        EXPECT_NEAR(break_at_ms, 250, 1);
    }
}

// Undisturbed, delay_ticks(100) would take 101 ticks, about 5.5 s. The handler exits at 120 ms
// from within the wait, so the line after the delay is never reached and the clock stays below 200
// ms.
TEST(Interrupts, TheBreakInterruptsABusyWaitAndEndsIt) {
    Headless h;
    h.wait_ms(120).signal(SIGTERM);
    bool returned = false;
    const pc::RunResult r = h.run([&] {
        pc::hook_interrupt(count_tick, 1000, 0x1C);
        pc::hook_interrupt([] { pc::dos_exit(1); }, 5000, 0x23);
        delay_ticks(100);
        returned = true;
    });
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(returned);
    EXPECT_LT(h.virtual_ms(), 200);
}

TEST(Interrupts, WithoutABreakHandlerTheBreakEndsTheProgram) {
    Headless h;
    h.signal(SIGINT);
    const pc::RunResult r = h.run([] {
        for (;;) pc::dos_input_status();
    });
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.status, pc::Interrupts::break_exit_status);
}

int break_entries = 0;
int break_depth = 0;
int break_max_depth = 0;
void slow_break() {
    ++break_entries;
    ++break_depth;
    break_max_depth = std::max(break_max_depth, break_depth);
    // The break handler makes requests of its own (as shutdown does); a second break meanwhile
    // does not enter it again, it waits until the handler has returned.
    if (break_entries == 1) pc::Machine::current().break_signal();
    // Gives the pending break a hundred requests at which it could wrongly enter; a nested entry
    // would lift break_depth to 2. The second run sends no further break, so the chain stops at
    // two entries.
    for (int i = 0; i < 100; ++i) pc::dos_input_status();
    --break_depth;
}

// The scripted signal causes the first entry and the handler's own break_signal the second. The
// program's loop waits for both, which shows that the later break is kept and not lost.
TEST(Interrupts, TheBreakHandlerIsNeverNestedInItself) {
    Headless h;
    h.wait_ms(1).signal(SIGINT);
    h.run([] {
        pc::hook_interrupt(slow_break, 5000, 0x23);
        while (break_entries < 2) pc::dos_input_status();
    });
    EXPECT_EQ(break_entries, 2);
    EXPECT_EQ(break_max_depth, 1);
}

} // namespace
