// The whole road on the headless PC: the program's driver, the UART and its interrupt, and the
// built-in modem dialling a loopback server over TCP.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "app/line_factory.h"
#include "common/settings.h"
#include "platform/headless/headless.h"
#include "platform/pc.h"
#include "platform/pc/machine.h"
#include "serial/serial_port.h"
#include "tests/platform/lines/modem_rig.h"
#include "tests/support/program_at_start.h"

using pc::Headless;
using serial_test::LoopbackListener;

namespace {

std::string read_until(const std::string& tail) {
    std::string got;
    while (got.size() < tail.size() || got.compare(got.size() - tail.size(), tail.size(), tail))
        got += char(serial_read());
    return got;
}

void send_text(const std::string& text) {
    for (char c : text) serial_send(int16_t(uint8_t(c)));
}

using ModemScenario = test_support::ProgramAtStart;

TEST_F(ModemScenario, DialConnectTalkAndTheFarEndHangsUp) {
    for (int16_t noint : {0, -1}) {
        settings = Settings{};
        settings.noint = noint;
        settings.baud_code = 5; // 2400
        LoopbackListener server;
        std::string heard;
        std::thread far([&] {
            if (!server.accept_call()) return;
            server.send("Welcome\r\n"); // before the modem has said CONNECT
            heard = server.read_bytes(3, 5000);
            server.close_call();
        });
        Headless h;
        h.use_real_lines(app::make_line);
        const char* wired = "unset";
        std::string answer, welcome, end;
        int64_t cr_ns = 0, connect_ns = 0;
        h.run([&] {
            wired = pc::wire_com_port(1, "MODEM");
            serial_open();
            send_text("ATX1\r");
            read_until("OK\r\n");
            send_text("ATDT" + server.address() + "\r");
            cr_ns = pc::Machine::current().now_ns();
            answer = read_until("CONNECT 2400\r\n");
            connect_ns = pc::Machine::current().now_ns();
            welcome = read_until("\r\n");
            send_text("hi\r");
            end = read_until("NO CARRIER\r\n");
        });
        far.join();
        EXPECT_EQ(wired, nullptr);
        EXPECT_EQ(answer, "ATDT" + server.address() + "\r\r\nCONNECT 2400\r\n") << noint;
        EXPECT_GE(connect_ns - cr_ns, pc::HayesModem::min_dial_ns) << noint;
        EXPECT_EQ(welcome, "Welcome\r\n") << noint;
        EXPECT_EQ(heard, "hi\r") << noint;
        EXPECT_EQ(end, "\r\nNO CARRIER\r\n") << noint;
    }
}

// Waits on the clock (a time-slice release each pass) until ms of virtual time have passed.
void pause_ms(int64_t ms) {
    pc::Machine& m = pc::Machine::current();
    const int64_t until = m.now_ns() + ms * 1'000'000;
    while (m.now_ns() < until) pc::release_time_slice();
}

// The modem adds no pacing of its own: what reaches it is paced by the UART at the programmed
// speed. 1,000 bytes at 38400 bit/s with 8N2 frames (11 bits, 286.5 us each) take at least 0.286 s
// of virtual time from the first write to the end of the last frame (transmitter empty). The
// escape's guard times are measured on the same clock, so +++ between two silences of a second
// still reaches command mode; the '+' characters go to the far end as well.
TEST_F(ModemScenario, SendingGoesAtTheLineSpeedAndTheEscapeStillWorks) {
    settings = Settings{};
    settings.baud_code = 9; // 38400, 8N2
    std::string payload;
    for (int i = 0; i < 1000; ++i) payload += char('a' + i % 26);
    LoopbackListener server;
    std::string heard;
    std::thread far([&] {
        if (!server.accept_call()) return;
        heard = server.read_bytes(payload.size() + 3, 5000);
    });
    Headless h;
    h.use_real_lines(app::make_line);
    int64_t first_ns = 0, last_ns = 0;
    std::string escaped;
    h.run([&] {
        pc::wire_com_port(1, "MODEM");
        serial_open();
        send_text("ATDT" + server.address() + "\r");
        read_until("CONNECT\r\n");
        pc::Machine& m = pc::Machine::current();
        first_ns = m.now_ns();
        send_text(payload);
        while (!(pc::port_in(0x3FD) & 0x40)) {
        }
        last_ns = m.now_ns();
        pause_ms(1100);
        send_text("+++");
        escaped = read_until("OK\r\n");
        send_text("ATH\r");
        read_until("OK\r\n");
    });
    far.join();
    EXPECT_GE(last_ns - first_ns, 286'000'000) << "1,000 frames of 286.5 us";
    EXPECT_TRUE(heard == payload + "+++") << heard.size() << " bytes heard";
    EXPECT_EQ(escaped, "\r\nOK\r\n");
}

} // namespace
