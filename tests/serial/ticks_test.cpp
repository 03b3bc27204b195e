// The tick counter and delays on the headless PC's virtual clock, and the hooks' vectors.
#include "serial/ticks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>

#include "common/settings.h"
#include "platform/headless/headless.h"
#include "platform/pc.h"
#include "platform/pc/machine.h"
#include "tests/support/program_at_start.h"

using pc::Headless;

namespace {

constexpr double tick_ms = 65536.0 * 1000.0 / 1193182.0;

using Ticks = test_support::ProgramAtStart;

TEST_F(Ticks, DelayTicksSpansNToNPlusOneTicks) {
    struct Case {
        uint16_t n;
        double start_ms; // where between two ticks the delay begins
    };
    const Case cases[] = {{0, 1.0}, {0, 54.0}, {5, 1.0}, {5, 30.0}, {4, 54.9}};
    for (const auto& c : cases) {
        settings = Settings{};
        Headless h;
        h.tick_wait_limit_ms(10000);
        double began = 0, ended = 0;
        uint16_t count = 0;
        h.run([&] {
            hook_tick();
            auto& m = pc::Machine::current();
            while (m.now_ns() < int64_t(c.start_ms * 1e6)) pc::release_time_slice();
            began = double(m.now_ns()) / 1e6;
            delay_ticks(c.n);
            ended = double(m.now_ns()) / 1e6;
            count = tick_count;
        });
        const double span = ended - began;
        EXPECT_GE(span, c.n * tick_ms - 1e-3) << c.n << " from " << c.start_ms;
        EXPECT_LE(span, (c.n + 1) * tick_ms + 1e-3) << c.n << " from " << c.start_ms;
        EXPECT_EQ(count, c.n + 1);
        // It returns at a tick, the (n+1)-th after the call.
        const double ticks_at_end = ended / tick_ms;
        EXPECT_NEAR(ticks_at_end, std::round(ticks_at_end), 1e-3);
    }
}

TEST_F(Ticks, DelayReleasesTheTimeSliceSoTheMachineSleeps) {
    settings = Settings{};
    Headless h;
    h.run([] {
        hook_tick();
        delay_ticks(18);
    });
    // The virtual clock moved a second without the program spinning through it: each pass of
    // the wait is a request, and the harness jumped from tick to tick.
    EXPECT_GE(h.virtual_ms(), 18 * tick_ms);
}

TEST_F(Ticks, ABreakDuringADelayRunsTheBreakHandler) {
    settings = Settings{};
    Headless h;
    h.wait_ms(100).signal(SIGINT);
    bool returned = false;
    pc::RunResult r = h.run([&] {
        hook_break();
        hook_tick();
        delay_ticks(1000);
        returned = true;
    });
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(returned);
    EXPECT_NE(h.out().find("*** PROGRAM TERMINATED ***"), std::string::npos);
    EXPECT_LT(h.virtual_ms(), 1000 * tick_ms);
}

TEST_F(Ticks, UnhookingPutsBackTheVectorsAsFound) {
    settings = Settings{};
    Headless h;
    const pc::Vector tick_before = pc::get_interrupt_vector(0x1C);
    const pc::Vector break_before = pc::get_interrupt_vector(0x23);
    pc::Vector tick_hooked = 0, break_hooked = 0;
    h.run([&] {
        hook_break();
        hook_tick();
        tick_hooked = pc::get_interrupt_vector(0x1C);
        break_hooked = pc::get_interrupt_vector(0x23);
        unhook_tick();
        unhook_break();
    });
    EXPECT_NE(tick_hooked, tick_before);
    EXPECT_NE(break_hooked, break_before);
    EXPECT_EQ(pc::get_interrupt_vector(0x1C), tick_before);
    EXPECT_EQ(pc::get_interrupt_vector(0x23), break_before);
}

TEST_F(Ticks, TheCounterWrapsAt16Bits) {
    tick_count = 65535;
    tick_handler();
    EXPECT_EQ(tick_count, 0);
}

} // namespace
