// The port space on the headless PC: decoding, the log, and when a UART's received-data
// interrupt reaches the vector of its IRQ.
#include "app/line_factory.h"
#include "platform/pc/io_ports.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>

#include "platform/headless/headless.h"
#include "platform/lines/scripted_line.h"
#include "platform/pc.h"
#include "platform/pc/front_end.h"
#include "platform/pc/machine.h"

using pc::Headless;

namespace {

int handler_runs = 0;
bool send_eoi = true;

void counting_handler() {
    ++handler_runs;
    (void)pc::port_in(0x3F8); // take the byte
    if (send_eoi) pc::port_out(0x20, 0x20);
}

TEST(IoPorts, UnknownPortsReadAsFFAndEveryAccessIsLogged) {
    Headless h;
    uint8_t unknown = 0, scratch = 0;
    h.run([&] {
        unknown = pc::port_in(0x2E8); // the common COM4 base: nobody decodes it here
        pc::port_out(0x3FF, 0x42);
        scratch = pc::port_in(0x3FF);
    });
    EXPECT_EQ(unknown, 0xFF);
    EXPECT_EQ(scratch, 0x42);
    const auto& log = h.port_log();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_FALSE(log[0].write);
    EXPECT_EQ(log[0].port, 0x2E8);
    EXPECT_EQ(log[0].value, 0xFF);
    EXPECT_TRUE(log[1].write);
    EXPECT_EQ(log[1].value, 0x42);
}

TEST(IoPorts, ReceivedDataInterruptNeedsEnableOut2UnmaskedAndNoEoiPending) {
    struct Case {
        const char* name;
        uint8_t ier, mcr, mask;
        bool eoi;
        int expected_runs; // for three bytes
    };
    const Case cases[] = {
        {"all set", 0x01, 0x0B, 0xA8, true, 3},
        {"interrupt enable off", 0x00, 0x0B, 0xA8, true, 0},
        {"OUT2 off", 0x01, 0x03, 0xA8, true, 0},
        {"IRQ 4 masked", 0x01, 0x0B, 0xB8, true, 0},
        {"no end of interrupt", 0x01, 0x0B, 0xA8, false, 1},
    };
    for (const auto& c : cases) {
        Headless h;
        handler_runs = 0;
        send_eoi = c.eoi;
        h.wait_ms(1).receive("abc").wait_ms(10).key(pc::keystroke::of('k'));
        h.run([&] {
            pc::hook_interrupt(counting_handler, 1000, 0x0C);
            pc::port_out(0x3FC, c.mcr);
            pc::port_out(0x3F9, c.ier);
            pc::port_out(0x21, c.mask);
            while (!pc::dos_input_status()) {
            }
        });
        EXPECT_EQ(handler_runs, c.expected_runs) << c.name;
    }
}

TEST(IoPorts, ComPortsShareTheirIrqs) {
    struct Case {
        int com;
        uint16_t base;
        uint8_t vector;
        uint8_t mask;
    };
    const Case cases[] = {{1, 0x3F8, 0x0C, 0xA8},
                          {2, 0x2F8, 0x0B, 0xB0},
                          {3, 0x3E8, 0x0C, 0xA8},
                          {4, 0x3E0, 0x0B, 0xB0}};
    for (const auto& c : cases) {
        Headless h;
        static uint16_t base;
        static std::string got;
        base = c.base;
        got.clear();
        h.wait_ms(1).receive("xy", c.com).wait_ms(10).key(pc::keystroke::of('k'));
        h.run([&] {
            pc::hook_interrupt(
                [] {
                    got += char(pc::port_in(base));
                    pc::port_out(0x20, 0x20);
                },
                1000, c.vector);
            pc::port_out(uint16_t(c.base + 4), 0x0B);
            pc::port_out(uint16_t(c.base + 1), 0x01);
            pc::port_out(0x21, c.mask);
            while (!pc::dos_input_status()) {
            }
        });
        EXPECT_EQ(got, "xy") << "COM" << c.com;
    }
}

// A program that spins on the line status for THR empty waits, even while a received byte it has
// not read yet sets data ready in the same register: the machine sleeps until the frame ends.
TEST(IoPorts, WaitingToSendIsIdleAlsoWithDataWaiting) {
    Headless h;
    h.receive("r");
    long status_reads = 0;
    h.run([&] {
        while (!(pc::port_in(0x3FD) & 0x01)) {
        }
        pc::port_out(0x3FB, 0x80); // 1200 bit/s, 8N2: 9.17 ms a frame
        pc::port_out(0x3F8, 96);
        pc::port_out(0x3F9, 0);
        pc::port_out(0x3FB, 0x17);
        for (char c : std::string("four")) {
            while (!(pc::port_in(0x3FD) & 0x20)) ++status_reads;
            pc::port_out(0x3F8, uint8_t(c));
        }
    });
    EXPECT_EQ(h.sent(), "four");
    EXPECT_EQ(h.line(1)->waiting(), 0u) << "the byte is still in the receive buffer";
    EXPECT_LT(status_reads, 300) << "a busy loop reads the status 9,167 times a frame";
}

// A front end on a clock of its own, which a test can make jump at the next look; it counts the
// sleeps that nothing could end (no deadline, no descriptor: only a key would).
struct LateLookFront : pc::FrontEnd {
    int64_t now = 0;
    int64_t jump_at_next_look_ns = 0;
    int endless_sleeps = 0;

    int64_t now_ns() override { return now; }
    int requests_per_service() const override { return 1 << 20; }
    void poll_input(pc::Machine&) override { now += std::exchange(jump_at_next_look_ns, 0); }
    void sleep(pc::Machine&, const pc::WaitSet& wait) override {
        if (wait.earliest_ns() == pc::WaitSet::never && wait.read_fds.empty() &&
            wait.write_fds.empty())
            ++endless_sleeps;
        else
            now = std::max(now, wait.earliest_ns());
    }
    void bell() override {}
    void write_real(int, const void*, size_t) override {}
    int read_real_stdin() override { return -1; }
};

// A program spinning for THR empty is put to sleep after a look; on a loaded machine that look
// may come so late that the byte in THR has gone and its frame has ended too. The program must
// then poll again, not sleep: nothing would end that sleep but a key.
TEST(IoPorts, ASenderIsNotPutToSleepByALookThatFoundItsFramesOver) {
    LateLookFront front;
    pc::Machine machine(front);
    pc::port_out(0x3FB, 0x80); // 1200 bit/s, 8N2: 9.17 ms a frame
    pc::port_out(0x3F8, 96);
    pc::port_out(0x3F9, 0);
    pc::port_out(0x3FB, 0x17);
    pc::port_out(0x3F8, 'a'); // on the wire at once
    pc::port_out(0x3F8, 'b'); // in THR until the frame of 'a' ends
    front.jump_at_next_look_ns = 50'000'000;
    long polls = 0;
    while (!(pc::port_in(0x3FD) & 0x20)) ASSERT_LT(++polls, 100000);
    EXPECT_EQ(front.endless_sleeps, 0);
    EXPECT_EQ(front.now, 50'000'000) << "the look came, and THR was found empty after it";
}

// A sender driven by the THR-empty interrupt: each interrupt puts the next byte into THR, so the
// bytes go one frame apart while the program itself only waits for a key.
TEST(IoPorts, TheThrEmptyInterruptDrivesASender) {
    static std::string text;
    static size_t next;
    text = "interrupts";
    next = 0;
    Headless h;
    h.wait_ms(200).key(pc::keystroke::of('k'));
    h.run([&] {
        pc::hook_interrupt(
            [] {
                if ((pc::port_in(0x3FA) & 0x07) == 0x02 && next < text.size())
                    pc::port_out(0x3F8, uint8_t(text[next++]));
                pc::port_out(0x20, 0x20);
            },
            1000, 0x0C);
        pc::port_out(0x3FB, 0x80); // 1200 bit/s, 8N2: 9.17 ms a frame
        pc::port_out(0x3F8, 96);
        pc::port_out(0x3F9, 0);
        pc::port_out(0x3FB, 0x17);
        pc::port_out(0x3FC, 0x0B);
        pc::port_out(0x21, 0xA8);
        pc::port_out(0x3F9, 0x02);
        while (!pc::dos_input_status()) {
        }
    });
    EXPECT_EQ(h.sent(), text);
    const std::vector<int64_t> at = h.sent_at_ns();
    ASSERT_EQ(at.size(), text.size());
    for (size_t i = 2; i < at.size(); ++i) EXPECT_EQ(at[i] - at[i - 1], 9'166'667) << i;
}

TEST(IoPorts, WiringFollowsTheLineValue) {
    struct Case {
        const char* where;
        bool ok;
        const char* in_message;
    };
    const Case cases[] = {
        {"MODEM", true, ""},
        {"modem", true, ""},
        {"/DEV/NO-SUCH-TTY9", false, "/dev/NO-SUCH-TTY9: cannot open"}, // the name rule found /dev
        {"/dev/null", false, "not a serial device"},
        {"COM1", false, "COM1"},
    };
    for (const auto& c : cases) {
        Headless h;
        h.use_real_lines(app::make_line);
        const char* message = "unset";
        h.run([&] { message = pc::wire_com_port(2, c.where); });
        EXPECT_EQ(h.wired(2), c.where);
        if (c.ok) {
            EXPECT_EQ(message, nullptr) << c.where;
            EXPECT_EQ(h.line(2), nullptr) << c.where; // the scripted line gave way
        } else {
            ASSERT_NE(message, nullptr) << c.where;
            EXPECT_NE(std::string(message).find(c.in_message), std::string::npos) << message;
            EXPECT_NE(h.line(2), nullptr) << c.where;
        }
    }
    Headless scripted;
    const char* message = "unset";
    scripted.run([&] { message = pc::wire_com_port(1, "/dev/whatever"); });
    EXPECT_EQ(message, nullptr); // tests keep their scripted line unless they ask
    EXPECT_EQ(scripted.wired(1), "/dev/whatever");
    EXPECT_NE(scripted.line(1), nullptr);
}

// What a line has to tell the user (a device that went away) goes to standard error, once; with
// the screen in use that is what the user reads at the end.
TEST(IoPorts, ALinesNoticesGoToStandardError) {
    struct TellingLine : pc::ScriptedLine {
        std::string pending = "the serial device /dev/x went away at 12:00:00\n";
        std::string take_notices() override {
            std::string n;
            n.swap(pending);
            return n;
        }
    };
    Headless h;
    h.machine().io().attach(1, std::make_unique<TellingLine>());
    h.run([] {
        for (int i = 0; i < 3; ++i) (void)pc::port_in(0x3FD);
    });
    EXPECT_EQ(h.err(), "the serial device /dev/x went away at 12:00:00\n");
}

} // namespace
