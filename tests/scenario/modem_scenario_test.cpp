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

using pc::Headless;
using serial_test::LoopbackServer;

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

TEST(ModemScenario, DialConnectTalkAndTheFarEndHangsUp) {
    for (int16_t noint : {0, -1}) {
        settings = Settings{};
        settings.noint = noint;
        settings.baud_code = 5; // 2400
        LoopbackServer server;
        std::string heard;
        std::thread far([&] {
            if (!server.accept_one()) return;
            server.write_bytes("Welcome\r\n"); // before the modem has said CONNECT
            heard = server.read_bytes(3, 5000);
            server.hang_up();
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

} // namespace
