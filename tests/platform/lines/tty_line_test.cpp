// A real serial device: a pty pair made by socat stands in for the cable. stty shows what the
// line programmed; bytes go both ways; the locks appear and go; a device that goes away is left
// alone and taken back when it returns.
#include "platform/lines/tty_line.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <regex>
#include <string>
#include <thread>

#include "tests/support/child_process.h"
#include "tests/support/scratch_dir.h"

using pc::LineFormat;
using pc::TtyLine;

namespace {

constexpr int wait_limit_ms = 5000;

// socat -d -d pty,raw,echo=0 pty,raw,echo=0, and the two device names it reports.
// The UUCP lock files of these tests go to a folder of their own, never to /var/lock: a test
// that cuts the cable keeps its lock (the device is still its own) while the pty's number may
// already serve another test running at the same time.
const std::string& lock_dir() {
    static const test_support::ScratchDir dir("navigor-locks");
    return dir.path();
}

struct PtyPair {
    test_support::ChildProcess socat{{"socat", "-d", "-d", "pty,raw,echo=0", "pty,raw,echo=0"},
                                     {.working_dir = {},
                                      .out = test_support::Output::discard,
                                      .err = test_support::Output::capture}};
    std::string ours, far;
    int far_fd = -1;

    PtyPair() {
        const auto end =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_limit_ms);
        for (std::string* name : {&ours, &far}) {
            while (name->empty() && socat.running() && std::chrono::steady_clock::now() < end) {
                const std::string line = socat.read_error_line(100);
                const size_t at = line.find("PTY is ");
                if (at != std::string::npos) *name = line.substr(at + 7);
            }
        }
        if (!far.empty()) far_fd = open(far.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    }
    ~PtyPair() {
        if (far_fd >= 0) close(far_fd);
    }
    // The cable goes: socat ends, and with it the far side of our pty.
    void cut() { socat.stop(wait_limit_ms); }
    bool ready() const { return far_fd >= 0; }

    std::string read_far(size_t count) const {
        std::string got;
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_limit_ms);
        while (got.size() < count && std::chrono::steady_clock::now() < end) {
            pollfd p{far_fd, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0) continue;
            char buf[256];
            ssize_t n = read(far_fd, buf, sizeof buf);
            if (n > 0) got.append(buf, size_t(n));
        }
        return got;
    }
};

std::string stty(const std::string& device) {
    const test_support::CommandResult result =
        test_support::run_command({"stty", "-a", "-F", device}, wait_limit_ms,
                                  {.working_dir = {},
                                   .out = test_support::Output::capture,
                                   .err = test_support::Output::merge});
    return " " + result.out + " ";
}

bool has_flag(const std::string& stty_text, const std::string& flag) {
    for (char before : {' ', '\n'}) {
        for (char after : {' ', '\n'}) {
            if (stty_text.find(before + flag + after) != std::string::npos) return true;
        }
    }
    return false;
}

#define NEED_PTYS(pair)                                                                            \
    if (!(pair).ready()) GTEST_SKIP() << "socat could not make a pty pair"

// A pty keeps the speed, PARODD and CSTOPB it is given but always has CS8 and no PARENB; those
// two are checked in the settings the line committed.
TEST(TtyLine, SttyShowsTheFormatAsProgrammed) {
    PtyPair pair;
    NEED_PTYS(pair);
    std::string error;
    auto line = TtyLine::open(pair.ours, error, {}, lock_dir());
    ASSERT_TRUE(line) << error;
    struct Case {
        LineFormat format;
        const char* speed;
        const char* shown[2];
        tcflag_t size;
        bool parenb;
    };
    const Case cases[] = {
        {{1200, 8, 'N', 2}, "speed 1200 baud", {"-parodd", "cstopb"}, CS8, false},
        {{300, 8, 'O', 2}, "speed 300 baud", {"parodd", "cstopb"}, CS8, true},
        {{38400, 8, 'E', 2}, "speed 38400 baud", {"-parodd", "cstopb"}, CS8, true},
        {{9600, 7, 'N', 2}, "speed 9600 baud", {"-parodd", "cstopb"}, CS7, false},
        {{2400, 7, 'O', 2}, "speed 2400 baud", {"parodd", "cstopb"}, CS7, true},
        {{19200, 7, 'E', 1}, "speed 19200 baud", {"-parodd", "-cstopb"}, CS7, true},
    };
    for (const auto& c : cases) {
        line->set_format(c.format);
        std::string shown = stty(pair.ours);
        EXPECT_NE(shown.find(c.speed), std::string::npos) << shown;
        for (const char* flag : c.shown) EXPECT_TRUE(has_flag(shown, flag)) << flag << shown;
        for (const char* flag : {"-hupcl", "-icanon", "-echo", "-opost", "min = 1", "time = 0"})
            EXPECT_NE(shown.find(flag), std::string::npos) << flag << shown;
        EXPECT_EQ(line->settings().c_cflag & CSIZE, c.size);
        EXPECT_EQ((line->settings().c_cflag & PARENB) != 0, c.parenb);
    }
}

TEST(TtyLine, BytesFlowBothWays) {
    PtyPair pair;
    NEED_PTYS(pair);
    std::string error;
    auto line = TtyLine::open(pair.ours, error, {}, lock_dir());
    ASSERT_TRUE(line) << error;
    line->set_format({38400, 8, 'N', 2});
    line->set_modem_control(true, true); // a pty has no modem lines; nothing breaks
    for (char c : std::string("ATZ\r\xFF")) line->send(uint8_t(c));
    EXPECT_EQ(pair.read_far(5), "ATZ\r\xFF");

    std::string reply = "OK\r\n";
    reply += char(0);
    ASSERT_EQ(write(pair.far_fd, reply.data(), reply.size()), ssize_t(reply.size()));
    std::string got;
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_limit_ms);
    while (got.size() < reply.size() && std::chrono::steady_clock::now() < end) {
        line->service(0);
        for (int b; (b = line->peek_received()) >= 0; line->take_received()) got += char(b);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(got, reply);
    EXPECT_EQ(line->modem_status_inputs() & 0xB0, 0xB0); // no modem lines: ready, carrier
}

TEST(TtyLine, OriginalSettingsComeBackAtTheEnd) {
    PtyPair pair;
    NEED_PTYS(pair);
    std::string before = stty(pair.ours);
    {
        std::string error;
        auto line = TtyLine::open(pair.ours, error, {}, lock_dir());
        ASSERT_TRUE(line) << error;
        line->set_format({300, 7, 'E', 2});
        ASSERT_NE(stty(pair.ours), before);
    }
    EXPECT_EQ(stty(pair.ours), before);
}

TEST(TtyLine, LocksAppearAndGo) {
    PtyPair pair;
    NEED_PTYS(pair);
    std::string error;
    std::string lock_file;
    {
        auto line = TtyLine::open(pair.ours, error, {}, lock_dir());
        ASSERT_TRUE(line) << error;
        lock_file = line->lock_file();
        auto second = TtyLine::open(pair.ours, error, {}, lock_dir());
        EXPECT_FALSE(second);
        EXPECT_NE(error.find(pair.ours), std::string::npos) << error;
        EXPECT_NE(error.find("in use"), std::string::npos) << error;
        ASSERT_FALSE(lock_file.empty());
        EXPECT_EQ(lock_file.rfind(lock_dir() + "/LCK..", 0), 0u) << lock_file;
        std::ifstream in(lock_file);
        long pid = 0;
        in >> pid;
        EXPECT_EQ(pid, long(getpid()));
    }
    EXPECT_NE(access(lock_file.c_str(), F_OK), 0); // gone with the line

    // A lock file left by a process that has gone is replaced; a live owner keeps the device.
    for (long owner : {999999999L, long(getppid())}) {
        { std::ofstream(lock_file) << "      " << owner << "\n"; }
        auto line = TtyLine::open(pair.ours, error, {}, lock_dir());
        if (owner == 999999999L) {
            EXPECT_TRUE(line) << error;
        } else {
            EXPECT_FALSE(line);
            EXPECT_NE(error.find(std::to_string(owner)), std::string::npos) << error;
            unlink(lock_file.c_str());
        }
    }
}

// A pty pair under fixed names, as a USB adapter keeps its name when it is plugged in again: socat
// links DIR/ours and DIR/far to the two ptys. Ending socat closes the far side for good (and the
// links go); a new pair under the same names is the device coming back. socat is ended and reaped
// however the test ends.
struct NamedPtyPair {
    test_support::ChildProcess socat;
    int far_fd = -1;
    std::string ours, far;

    explicit NamedPtyPair(const std::string& dir)
        : socat({"socat", "pty,raw,echo=0,link=" + dir + "/ours",
                 "pty,raw,echo=0,link=" + dir + "/far"},
                {.working_dir = {},
                 .out = test_support::Output::discard,
                 .err = test_support::Output::discard}),
          ours(dir + "/ours"), far(dir + "/far") {
        const auto end =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_limit_ms);
        while (socat.running() && far_fd < 0 && std::chrono::steady_clock::now() < end) {
            if (access(ours.c_str(), F_OK) == 0)
                far_fd = open(far.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
            if (far_fd < 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    ~NamedPtyPair() { end(); }
    bool ready() const { return far_fd >= 0; }

    void end() {
        if (far_fd >= 0) close(far_fd);
        far_fd = -1;
        socat.stop(wait_limit_ms);
    }

    std::string read_far(size_t count) const {
        std::string got;
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_limit_ms);
        while (got.size() < count && std::chrono::steady_clock::now() < end) {
            pollfd p{far_fd, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0) continue;
            char buf[256];
            ssize_t n = read(far_fd, buf, sizeof buf);
            if (n > 0) got.append(buf, size_t(n));
        }
        return got;
    }
};

// The far side closes: the line finds its device gone (a read of 0, or a hang-up in poll), closes
// it and stops polling it, reads as no carrier, drops what is sent. It tries the same name again
// at most once a second on the clock it was given, and when the device is back it programs it as
// the program last did and goes on.
TEST(TtyLine, ADeviceThatGoesAwayIsLeftAloneAndTakenBackWhenItReturns) {
    const test_support::ScratchDir scratch("navigor-tty");
    ASSERT_FALSE(scratch.path().empty());
    const std::string& dir = scratch.path();
    int64_t now_ns = 5'000'000'000;
    std::unique_ptr<TtyLine> line;
    {
        NamedPtyPair pair(dir);
        NEED_PTYS(pair);
        std::string error;
        line = TtyLine::open(
            pair.ours, error, [&now_ns] { return now_ns; }, lock_dir());
        ASSERT_TRUE(line) << error;
        line->set_format({2400, 7, 'O', 1});
        line->set_modem_control(true, true);
        line->send('A');
        ASSERT_EQ(pair.read_far(1), "A");
        pair.end();
        for (int i = 0; i < 500 && !line->gone(); ++i) {
            pc::WaitSet wait;
            line->add_wait(wait);
            line->service(now_ns);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_TRUE(line->gone());
    }
    EXPECT_EQ(line->modem_status_inputs(), 0) << "no carrier, no DSR, no CTS";
    EXPECT_EQ(line->peek_received(), -1);
    EXPECT_TRUE(line->ready_to_send());
    line->send('x'); // dropped
    pc::WaitSet wait;
    line->add_wait(wait);
    EXPECT_TRUE(wait.read_fds.empty() && wait.write_fds.empty()) << "nothing left to poll";
    EXPECT_EQ(wait.deadline_ns, now_ns + TtyLine::reopen_every_ns) << "only the next attempt";
    line->set_format({9600, 7, 'E', 2}); // the program goes on programming the UART meanwhile

    NamedPtyPair back(dir);
    NEED_PTYS(back);
    now_ns += TtyLine::reopen_every_ns / 2;
    line->service(now_ns);
    EXPECT_TRUE(line->gone()) << "not tried again within the second";
    now_ns += TtyLine::reopen_every_ns / 2;
    line->service(now_ns);
    ASSERT_FALSE(line->gone());
    const std::string shown = stty(back.ours);
    EXPECT_NE(shown.find("speed 9600 baud"), std::string::npos) << shown;
    EXPECT_TRUE(has_flag(shown, "-parodd") && has_flag(shown, "cstopb")) << shown;
    EXPECT_EQ(line->settings().c_cflag & (CSIZE | PARENB), tcflag_t(CS7 | PARENB));
    line->send('B');
    EXPECT_EQ(back.read_far(1), "B") << "what was sent while it was gone was dropped";
    ASSERT_EQ(write(back.far_fd, "ok", 2), 2);
    std::string got;
    for (int i = 0; i < 500 && got.size() < 2; ++i) {
        line->service(now_ns);
        for (int b; (b = line->peek_received()) >= 0; line->take_received()) got += char(b);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(got, "ok");

    const std::string notices = line->take_notices();
    const std::regex said("the serial device " + dir +
                          "/ours went away at \\d\\d:\\d\\d:\\d\\d\n"
                          "the serial device " +
                          dir + "/ours came back at \\d\\d:\\d\\d:\\d\\d\n");
    EXPECT_TRUE(std::regex_match(notices, said)) << notices;
    EXPECT_EQ(line->take_notices(), "") << "each is given once";
}

// THR waits while the device's output queue holds more than a few frames; a device that cannot
// say how much it holds (here a pty whose far side has gone, where TIOCOUTQ fails) never holds
// it. (A pty's queue always reads 0: the held case needs a real device.)
TEST(TtyLine, ADeviceThatCannotTellItsQueueNeverHoldsTheTransmitter) {
    PtyPair pair;
    NEED_PTYS(pair);
    std::string error;
    auto line = TtyLine::open(pair.ours, error, {}, lock_dir());
    ASSERT_TRUE(line) << error;
    line->set_format({38400, 8, 'N', 2});
    EXPECT_TRUE(line->ready_to_send());
    line->send('a');
    EXPECT_EQ(pair.read_far(1), "a");
    pair.cut();
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(line->ready_to_send()) << i;
        line->send('b');
    }
}

TEST(TtyLine, ABadDeviceIsNamedWithTheReason) {
    struct Case {
        const char* path;
        const char* reason;
    };
    const Case cases[] = {
        {"/dev/no-such-serial-device", "No such file"},
        {"/dev/null", "not a serial device"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(TtyLine::open(c.path, error, {}, lock_dir()));
        EXPECT_NE(error.find(c.path), std::string::npos) << error;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
}

} // namespace
