// The headless harness: runs, exits, the end of the script, the virtual clock and what it records.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fcntl.h>

#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/headless/headless.h"
#include "platform/lines/scripted_line.h"
#include "platform/pc.h"
#include "platform/pc/idle_detector.h"
#include "platform/pc/io_ports.h"
#include "platform/pc/line.h"
#include "platform/pc/machine.h"
#include "tests/support/screen_rows.h"

namespace {

using pc::Headless;

void put(const char* text) {
    pc::dos_write(1, text, std::strlen(text));
}

TEST(Headless, ExitBecomesAStatus) {
    Headless h;
    const pc::RunResult r = h.run([] { pc::dos_exit(7); });
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.status, 7);
    EXPECT_FALSE(r.exhausted);
}

TEST(Headless, WaitingForAKeyAfterTheScriptEndsIsExhausted) {
    Headless h;
    h.type("ab");
    std::string got;
    const pc::RunResult r = h.run([&] {
        for (;;) got.push_back(char(pc::bios_read_key() & 0xFF));
    });
    EXPECT_TRUE(r.exhausted);
    EXPECT_FALSE(r.exited);
    EXPECT_EQ(got, "ab");
}

TEST(Headless, StdoutGoesToTheRealStreamUntilTheScreenIsUsed) {
    Headless h;
    h.run([] {
        put("usage\n");
        pc::dos_write(2, "early\n", 6);
        pc::bios_set_video_mode(3);
        put("on screen");
        pc::dos_write(2, "late\n", 5);
    });
    EXPECT_EQ(h.out(), "usage\non screen");
    EXPECT_EQ(h.err(), "early\nlate\n");
    EXPECT_EQ(h.machine().pending_stderr(), "late\n");
    // The real stream's text is not on screen.
    test_support::expect_rows(h, 0, 0, {"on screen", ""});
}

TEST(Headless, StandardOutputOnTheConsoleIsInTextMode) {
    Headless h;
    h.run([] {
        pc::bios_set_video_mode(3);
        put("one\ntwo\r\nthree");
    });
    test_support::expect_rows(h, 0, 0, {"one", "two", "three", ""});
    EXPECT_EQ(h.out(), "one\ntwo\r\nthree") << "the bytes the program wrote";
}

TEST(Headless, ClosingOutputIsTheLastRunOfStandardOutput) {
    Headless h;
    h.run([] {
        pc::bios_set_video_mode(3);
        put("game text");
        uint8_t row = 0, col = 0;
        pc::bios_get_cursor(0, row, col); // any other request ends the run before it
        put("\n\n*** PROGRAM ");
        put("TERMINATED ***\n");
        pc::dos_exit(1);
    });
    EXPECT_EQ(h.machine().closing_output(), "\n\n*** PROGRAM TERMINATED ***\n");
}

TEST(Headless, IdlePollingAdvancesTheVirtualClockToTheNextEvent) {
    Headless h;
    h.wait_ms(1500).type("x");
    double when = -1;
    h.run([&] {
        while (!pc::dos_input_status()) {
        }
        when = h.virtual_ms();
        pc::bios_read_key();
    });
    EXPECT_NEAR(when, 1500, 1);
}

TEST(Headless, ATrailingWaitKeepsTheScriptGoing) {
    Headless h;
    h.wait_ms(800);
    const pc::RunResult r = h.run([] {
        for (;;) pc::dos_input_status();
    });
    EXPECT_TRUE(r.exhausted);
    EXPECT_NEAR(h.virtual_ms(), 800, 1);
}

TEST(Headless, ClickIsSeenPressedThenReleased) {
    Headless h;
    h.click(3, 10, pc::mouse_button::left, pc::shift_bit::left_shift);
    std::vector<uint16_t> buttons;
    h.run([&] {
        for (;;) {
            uint16_t b = 0, x = 0, y = 0;
            pc::mouse_driver_status(b, x, y);
            if (buttons.empty() || buttons.back() != b) buttons.push_back(b);
            if (b) {
                EXPECT_EQ(x, 80);
                EXPECT_EQ(y, 24);
                EXPECT_EQ(pc::bios_shift_flags(), pc::shift_bit::left_shift);
            }
        }
    });
    EXPECT_EQ(buttons, (std::vector<uint16_t>{1, 0}));
}

TEST(Headless, KeysAreTypedAheadButTheLineSpeaksWhenTheProgramWaits) {
    Headless h;
    h.type("k").receive("hi"); // in the other order the key would wait behind the bytes
    bool key_at_start = false;
    size_t bytes_at_start = 99;
    h.run([&] {
        key_at_start = pc::dos_input_status() == 255;
        bytes_at_start = h.line(1)->waiting();
        while (h.line(1)->waiting() == 0) pc::release_time_slice();
    });
    EXPECT_TRUE(key_at_start);
    EXPECT_EQ(bytes_at_start, 0u);
    EXPECT_EQ(h.line(1)->waiting(), 2u);
}

TEST(Headless, ABusyProgramStillSeesTheClockMove) {
    Headless h;
    h.mouse(0, 0, pc::mouse_button::left).wait_ms(50).mouse(0, 0, 0);
    h.run([] {
        pc::bios_set_video_mode(3);
        uint16_t b = 1, x, y;
        while (b) { // busy: output on every pass, never idle
            pc::mouse_driver_status(b, x, y);
            pc::dos_write(1, "\r", 1);
        }
    });
    EXPECT_NEAR(h.virtual_ms(), 50, 1);
}

// COM1 at 1200 bit/s, 8N2: one frame is 11 bits, 9.1667 ms.
void program_com1_at_1200() {
    pc::port_out(0x3FB, 0x80);
    pc::port_out(0x3F8, 96);
    pc::port_out(0x3F9, 0);
    pc::port_out(0x3FB, 0x17);
}

// A program that waits for THR empty before each byte idles while the frame is on the wire: the
// virtual clock jumps to the frame's end, so the bytes go out one frame apart with few status
// reads between them. Frames end also after the script and its limit for waiting on ticks.
TEST(Headless, SendingIdlesUntilEachFrameEnds) {
    Headless h;
    h.tick_wait_limit_ms(10);
    long status_reads = 0;
    const pc::RunResult r = h.run([&] {
        program_com1_at_1200();
        for (char c : std::string("twenty bytes go out ")) {
            while (!(pc::port_in(0x3FD) & 0x20)) ++status_reads;
            pc::port_out(0x3F8, uint8_t(c));
        }
        for (;;) pc::release_time_slice();
    });
    EXPECT_TRUE(r.exhausted);
    EXPECT_EQ(h.sent(), "twenty bytes go out ");
    const std::vector<int64_t> at = h.sent_at_ns();
    ASSERT_EQ(at.size(), 20u);
    // The first two bytes were written at once (THR and the shift register both free); the
    // second goes on the wire when the first frame ends, seen at the next request (1 us later),
    // and the frames after it follow without a gap.
    const int64_t frame = 9'166'667;
    EXPECT_GE(at[1] - at[0], frame);
    EXPECT_LE(at[1] - at[0], frame + 2'000);
    for (size_t i = 2; i < at.size(); ++i) EXPECT_EQ(at[i] - at[i - 1], frame) << i;
    EXPECT_LT(status_reads, 20 * 100) << "9,167 reads a frame if the wait were a busy loop";
}

TEST(Headless, AByteWaitingInThrGoesToTheLineAtTheExit) {
    Headless h;
    const pc::RunResult r = h.run([] {
        program_com1_at_1200();
        pc::port_out(0x3F8, 'o');
        pc::port_out(0x3F8, 'k');
        pc::dos_exit(1);
    });
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(h.sent(), "ok");
    const std::vector<int64_t> at = h.sent_at_ns();
    ASSERT_EQ(at.size(), 2u);
    EXPECT_LT(at[1] - at[0], 9'166'667) << "at once, not after the first frame";
}

TEST(Headless, StdinEndsAfterItsText) {
    Headless h;
    h.stdin_text("map\n");
    std::string got;
    h.run([&] {
        for (int c; (c = pc::dos_read_stdin()) >= 0;) got.push_back(char(c));
    });
    EXPECT_EQ(got, "map\n");
}

TEST(Headless, DirIsTheWorkingDirectoryAndGoesAway) {
    std::string dir;
    {
        Headless h;
        dir = h.dir();
        h.write_file("a.txt", "hello");
        h.run([] {
            const int f = pc::dos_open("A.TXT", "rb");
            ASSERT_GE(f, 0);
            EXPECT_EQ(pc::dos_read_byte(f), 'h');
            pc::dos_close(f);
        });
        EXPECT_EQ(h.read_file("a.txt"), "hello");
        EXPECT_EQ(h.read_file("none.txt"), "");
    }
    EXPECT_NE(access(dir.c_str(), F_OK), 0);
}

// A line on a real descriptor, like a TCP connection: what the pipe brings is read in service().
struct PipeLine : pc::Line {
    int fd;
    std::string got;
    explicit PipeLine(int read_fd) : fd(read_fd) { fcntl(fd, F_SETFL, O_NONBLOCK); }
    ~PipeLine() override { close(fd); }
    int peek_received() override { return -1; }
    void take_received() override {}
    void send(uint8_t) override {}
    void service(int64_t) override {
        char buf[64];
        for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) got.append(buf, size_t(n));
    }
    void add_wait(pc::WaitSet& wait) override { wait.readable(fd); }
};

// A harness that runs many short sessions starts each afresh in the same folder.
TEST(Headless, ResetStartsAfreshInTheSameFolder) {
    Headless h;
    const std::string dir = h.dir();
    h.write_file("old.txt", "x");
    h.type("a").wait_ms(100).type("b");
    h.run([] {
        put("written");
        pc::bios_set_video_mode(3);
        pc::bios_write_char_attr('Z', 0, 0x1F, 1);
        pc::hook_interrupt([] {}, 128, 0x1C);
        for (;;)
            if (pc::dos_input_status()) pc::bios_read_key();
    });
    const pc::Vector tick_vector = pc::get_interrupt_vector(0x1C);
    h.reset();
    EXPECT_EQ(h.dir(), dir);
    EXPECT_EQ(h.read_file("old.txt"), "");
    EXPECT_EQ(h.out(), "");
    EXPECT_EQ(h.virtual_ms(), 0);
    EXPECT_EQ(h.cell(0, 0, 0).ch, ' ');
    EXPECT_TRUE(h.port_log().empty());
    const pc::RunResult r = h.run([&] {
        EXPECT_NE(pc::get_interrupt_vector(0x1C), tick_vector) << "a fresh vector table";
        EXPECT_EQ(pc::dos_input_status(), 0) << "no key left of the old script";
        for (;;) pc::dos_input_status();
    });
    EXPECT_TRUE(r.exhausted);
    EXPECT_LT(h.virtual_ms(), 100) << "the old script's pause is gone too";
}

// A program that reads COM1's receive register directly, byte by byte, keeping what it gets.
std::string read_com1_until(size_t count) {
    constexpr uint16_t data_port = 0x3F8, line_status_port = 0x3FD;
    std::string got;
    while (got.size() < count) {
        if (pc::port_in(line_status_port) & 1) got.push_back(char(pc::port_in(data_port)));
        pc::dos_input_status(); // the program's idle poll
    }
    return got;
}

// A harness that tells when the program has taken everything moves on without the polls that
// find nothing, and keeps the script's order and times; a program waiting for ticks still gets
// every one of them.
TEST(Headless, MovesOnOnceTheProgramHasTakenEverything) {
    Headless h;
    h.move_on_when_taken([] { return true; });
    // At every request's pace and at the terminal front end's, where the lines are looked at only
    // every so many requests.
    for (const int pace : {1, 256}) {
        SCOPED_TRACE(pace);
        h.look_every(pace);
        h.reset(); // the setting stays
        h.receive("ab").wait_ms(500).receive("cd").wait_ms(100);
        std::string got;
        double at_cd = 0;
        const pc::RunResult r = h.run([&] {
            got = read_com1_until(2);
            got += read_com1_until(2);
            at_cd = h.virtual_ms();
            read_com1_until(1);
        });
        EXPECT_TRUE(r.exhausted);
        EXPECT_EQ(got, "abcd");
        EXPECT_GE(at_cd, 500);
        EXPECT_GE(h.virtual_ms(), 600) << "the script's last pause is kept";
    }

    h.reset();
    double waited_ms = 0;
    pc::RunResult waited = h.run([&] {
        pc::hook_interrupt([] {}, 128, 0x1C);
        const double start = h.virtual_ms();
        while (h.virtual_ms() - start < 1000) pc::release_time_slice();
        waited_ms = h.virtual_ms();
    });
    EXPECT_FALSE(waited.exhausted) << "a wait for the clock is no wait for input";
    EXPECT_GE(waited_ms, 1000);
}

// A program with a receive interrupt handler that keeps what it reads in a ring, as the serial
// driver does, and polls the mouse while it empties the ring. The handler runs at the machine's
// looks, which grant it the poll credit that a harness moving on must not wait out.
std::string handler_ring;

void keep_received() {
    constexpr uint16_t data_port = 0x3F8, line_status_port = 0x3FD, pic_command = 0x20;
    if (pc::port_in(line_status_port) & 1) handler_ring.push_back(char(pc::port_in(data_port)));
    pc::port_out(pic_command, 0x20);
}

void enable_receive_interrupt() {
    constexpr uint16_t interrupt_enable = 0x3F9, modem_control = 0x3FC, pic_mask = 0x21;
    pc::hook_interrupt(keep_received, 512, 0x0C);
    pc::port_out(modem_control, 0x0B); // DTR, RTS and OUT2, which takes the IRQ to the PIC
    pc::port_out(interrupt_enable, 1);
    pc::port_out(pic_mask, uint8_t(pc::port_in(pic_mask) & ~0x10));
}

// What the program saw: the text, and how many polls passed between the click's release and
// the text after it.
struct ClickAndText {
    std::string seen;
    int polls_after_release = -1;
};

ClickAndText take_text_around_a_click(size_t count) {
    ClickAndText r;
    bool pressed = false;
    int polls_since_release = -1;
    while (r.seen.size() < count) {
        uint16_t buttons = 0, x = 0, y = 0;
        pc::mouse_driver_status(buttons, x, y);
        if (buttons & 1) pressed = true;
        if (pressed && !(buttons & 1) && polls_since_release < 0) polls_since_release = 0;
        if (polls_since_release >= 0) ++polls_since_release;
        if (!handler_ring.empty()) {
            r.seen += handler_ring;
            handler_ring.clear();
            if (polls_since_release >= 0) r.polls_after_release = polls_since_release;
        }
    }
    return r;
}

// Bytes that fall due while the program is still busy with what came before (here, the release
// of the click just before them) come as soon as it idles, not after the handler's poll credit.
TEST(Headless, MovesOnToWhatFellDueWhileTheProgramWasBusy) {
    Headless h;
    h.look_every(256);
    h.move_on_when_taken([] { return handler_ring.empty(); });
    h.reset();
    handler_ring.clear();
    h.receive("ab").wait_ms(10).click(5, 5, 1).receive("cd");
    ClickAndText got;
    const pc::RunResult r = h.run([&] {
        pc::mouse_driver_reset();
        enable_receive_interrupt();
        got = take_text_around_a_click(4);
    });
    EXPECT_FALSE(r.exhausted);
    EXPECT_EQ(got.seen, "abcd");
    ASSERT_GE(got.polls_after_release, 0) << "the text after the click came after its release";
    // A few looks of the machine at most, where waiting out the credit would take thousands.
    EXPECT_LT(got.polls_after_release, 3 * 256 + pc::IdleDetector::idle_polls_to_sleep);
    EXPECT_GE(h.virtual_ms(), 10);
}

TEST(Headless, RealDescriptorsArePolledForReal) {
    Headless h;
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    auto line = std::make_unique<PipeLine>(p[0]);
    PipeLine* pipe_line = line.get();
    h.machine().io().attach(1, std::move(line));
    std::thread far_end([fd = p[1]] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        (void)!write(fd, "hello", 5);
    });
    const pc::RunResult r = h.run([&] {
        while (pipe_line->got != "hello") pc::dos_input_status();
    });
    far_end.join();
    EXPECT_FALSE(r.exhausted);
    EXPECT_EQ(pipe_line->got, "hello");
    // With the far end silent and nothing scripted, the run ends as exhausted after a while.
    const pc::RunResult quiet = h.run([] {
        for (;;) pc::dos_input_status();
    });
    EXPECT_TRUE(quiet.exhausted);
    close(p[1]);
}

// expect_rows, the whole-row check the screen tests use: a matching screen passes, a row that
// differs is reported at the caller's line with what was expected and what stands there.
TEST(ExpectRows, ReportsTheCallersLineWithExpectedAndActual) {
    Headless h;
    h.run([] {
        pc::bios_set_video_mode(3);
        put("one\ntwo \xCD");
    });
    test_support::expect_rows(h, 0, 0, {"one", "two \xCD", ""});
    testing::TestPartResultArray failures;
    int line = 0;
    {
        const testing::ScopedFakeTestPartResultReporter intercept(
            testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
        line = __LINE__ + 1;
        test_support::expect_rows(h, 0, 0, {"one", "two"});
        test_support::expect_rows(h, 0, 2, {"three"});
    }
    ASSERT_EQ(failures.size(), 2);
    const testing::TestPartResult& differs = failures.GetTestPartResult(0);
    EXPECT_TRUE(differs.nonfatally_failed());
    EXPECT_STREQ(differs.file_name(), __FILE__);
    EXPECT_EQ(differs.line_number(), line);
    EXPECT_NE(std::string(differs.message())
                  .find(" ! row 1\n      expected \"two\"\n"
                        "      actual   \"two \\xCD\""),
              std::string::npos)
        << differs.message();
    EXPECT_NE(std::string(failures.GetTestPartResult(1).message())
                  .find("expected \"three\"\n      actual   \"\""),
              std::string::npos);
}

} // namespace
