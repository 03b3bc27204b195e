// The machine's rhythm between requests: a front end that allows N requests between two looks
// gets a look every N requests of the program, the receive handlers' own requests do not count,
// a break is run at the very next request whatever the count, and the closing output is the run
// of standard output since the last other request.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/pc.h"
#include "platform/pc/front_end.h"
#include "platform/pc/io_ports.h"
#include "platform/pc/line.h"
#include "platform/pc/machine.h"

namespace {

constexpr int requests_per_look = 16;

// Counts its looks; never sleeps.
struct CountingFront : pc::FrontEnd {
    int looks = 0;
    bool break_at_next_look = false;

    int64_t now_ns() override { return 0; }
    int requests_per_service() const override { return requests_per_look; }
    void poll_input(pc::Machine& m) override {
        ++looks;
        if (break_at_next_look) {
            break_at_next_look = false;
            m.break_signal();
        }
    }
    void sleep(pc::Machine&, const pc::WaitSet&) override {}
    void bell() override {}
    void write_real(int, const void*, size_t) override {}
    int read_real_stdin() override { return -1; }
};

// A line with bytes always waiting.
struct EndlessLine : pc::Line {
    int peek_received() override { return 'x'; }
    void take_received() override {}
    void send(uint8_t) override {}
};

int handler_requests = 0;
void receive_handler() {
    pc::port_in(0x3FD);
    pc::port_in(0x3F8);
    pc::port_out(0x3FC, 0x0B);
    pc::port_out(0x20, 0x20);
    handler_requests += 4;
}

int breaks = 0;
void break_handler() {
    ++breaks;
}

TEST(Machine, LooksEveryFewRequestsAndTheHandlersRequestsDoNotCount) {
    CountingFront front;
    pc::Machine m(front);
    // Requests that do something (a program that finds nothing is looked at before it sleeps).
    const auto busy_request = [] { pc::dos_write(2, "", 0); };
    busy_request();
    const int after_start = front.looks;
    for (int i = 0; i < 10 * requests_per_look; ++i) busy_request();
    EXPECT_EQ(front.looks - after_start, 10);

    // With the receive interrupt on, every look runs handlers that make requests of their own.
    m.io().attach(1, std::make_unique<EndlessLine>());
    handler_requests = 0;
    pc::hook_interrupt(receive_handler, 1000, 0x0C);
    pc::port_out(0x3FC, 0x0B);
    pc::port_out(0x3F9, 0x01);
    pc::port_out(0x21, 0xA8);
    const int before = front.looks;
    for (int i = 0; i < 10 * requests_per_look; ++i) busy_request();
    EXPECT_GT(handler_requests, 40) << "the handler ran at the looks";
    EXPECT_EQ(front.looks - before, 10) << "only the program's own requests are counted";
}

TEST(Machine, ABreakRunsAtTheNextRequestBetweenLooks) {
    CountingFront front;
    pc::Machine m(front);
    breaks = 0;
    pc::hook_interrupt(break_handler, 1000, 0x23);
    pc::port_in(0x3FD); // somewhere between two looks
    m.break_signal();
    pc::port_in(0x3FD);
    EXPECT_EQ(breaks, 1);
    // A break the front end notes during a look runs in that look.
    for (int i = 0; i < requests_per_look && !front.break_at_next_look; ++i) {
        if (i == 2) front.break_at_next_look = true;
        pc::port_in(0x3FD);
    }
    for (int i = 0; i < requests_per_look; ++i) pc::port_in(0x3FD);
    EXPECT_EQ(breaks, 2);
}

TEST(Machine, ClosingOutputIsTheRunOfStandardOutputSinceTheLastOtherRequest) {
    CountingFront front;
    pc::Machine m(front);
    pc::bios_set_video_mode(3); // the screen is in use: standard output goes to the console
    pc::dos_write(1, "abc", 3);
    pc::dos_write(1, "de", 2);
    EXPECT_EQ(m.closing_output(), "abcde");
    pc::port_in(0x3FD);
    EXPECT_EQ(m.closing_output(), "") << "another request ends the run";
    pc::dos_write(1, "fg", 2);
    EXPECT_EQ(m.closing_output(), "fg");
}

TEST(Machine, ClosingOutputKeepsTheLastFourKilobytesOfALongRun) {
    CountingFront front;
    pc::Machine m(front);
    pc::bios_set_video_mode(3);
    struct Case {
        const char* name;
        std::vector<size_t> writes; // the sizes of the run's writes, in order
    };
    const Case cases[] = {
        {"one write of more than 4 KB", {5000}},
        {"two writes across the bound", {3000, 3000}},
        {"a byte at a time, past the bound more than twice", std::vector<size_t>(9000, 1)},
        {"bytes, then a write of exactly 4 KB", {7, 7, 4096}},
        {"a long run, then a short one", {4095, 4095, 2}},
    };
    for (const Case& c : cases) {
        pc::port_in(0x3FD); // the run begins afresh
        std::string run;
        for (size_t size : c.writes) {
            std::string text;
            for (size_t i = 0; i < size; ++i) text.push_back(char('a' + (run.size() + i) % 23));
            pc::dos_write(1, text.data(), text.size());
            run += text;
        }
        EXPECT_EQ(m.closing_output(), run.substr(run.size() - std::min<size_t>(run.size(), 4096)))
            << c.name;
    }
}

} // namespace
