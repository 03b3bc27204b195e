// The built-in modem dialling a loopback server: results and their timing on the modem's
// clock, data both ways, the escape and the return to data, and the ways a call ends.
#include <gtest/gtest.h>

#include "tests/platform/lines/modem_rig.h"

using namespace serial_test;
using Mode = pc::HayesModem::Mode;

namespace {

// Dials server and waits (in real time, the modem's clock standing still) until the far end
// has the connection; the dial command's echo is taken.
void dial(ModemRig& rig, LoopbackListener& server) {
    rig.type("ATDT" + server.address() + "\r");
    rig.take();
    ASSERT_TRUE(server.accept_call());
    rig.settle();
}

void connect(ModemRig& rig, LoopbackListener& server) {
    dial(rig, server);
    rig.advance(pc::HayesModem::min_dial_ns);
    ASSERT_EQ(rig.take(), "\r\nCONNECT\r\n");
    ASSERT_EQ(rig.modem.mode(), Mode::online);
}

TEST(HayesModem, ConnectComesTwoSecondsAfterTheCrInEachResultMode) {
    struct Case {
        const char* setup;
        const char* connect;
    };
    const Case cases[] = {
        {"ATX0\r", "\r\nCONNECT\r\n"},
        {"ATX1\r", "\r\nCONNECT 2400\r\n"},
        {"ATX4\r", "\r\nCONNECT 2400\r\n"},
        {"ATV0X0\r", "1\r"},
        {"ATV0X1\r", "10\r"},
    };
    for (const auto& c : cases) {
        ModemRig rig;
        rig.modem.set_format({2400, 8, 'N', 2});
        rig.type(c.setup);
        rig.take();
        LoopbackListener server;
        dial(rig, server);
        server.send("early"); // before the result: held for after it
        rig.settle();
        rig.advance(pc::HayesModem::min_dial_ns - 1);
        rig.settle();
        EXPECT_EQ(rig.take(), "") << c.setup;
        rig.advance(1);
        EXPECT_EQ(rig.take_until("early"), std::string(c.connect) + "early") << c.setup;
    }
}

TEST(HayesModem, DataFlowsBothWaysOnceConnected) {
    ModemRig rig;
    LoopbackListener server;
    connect(rig, server);
    rig.type("hello\r");
    EXPECT_EQ(server.read_bytes(6), "hello\r");
    std::string all;
    for (int i = 0; i < 256; ++i) all += char(i);
    server.send(all);
    // The last 0xFF could begin telnet: it waits for what follows, and is data once none comes.
    EXPECT_EQ(rig.take_until(all.substr(250, 5)), all.substr(0, 255));
    rig.advance(pc::HayesModem::held_byte_wait_ns);
    EXPECT_EQ(rig.take(), all.substr(255));
    EXPECT_EQ(rig.modem.modem_status_inputs() & 0x80, 0x80); // carrier
}

TEST(HayesModem, ARefusedCallIsNoCarrierAfterTwoSeconds) {
    ModemRig rig;
    rig.type("ATD127.0.0.1:" + std::to_string(refused_port()) + "\r");
    rig.take();
    rig.settle();
    EXPECT_EQ(rig.take(), "");
    EXPECT_EQ(rig.modem.mode(), Mode::dialling);
    rig.advance(pc::HayesModem::min_dial_ns);
    EXPECT_EQ(rig.take(), "\r\nNO CARRIER\r\n");
    EXPECT_EQ(rig.modem.mode(), Mode::command);
    rig.type("AT\r");
    EXPECT_EQ(rig.take(), "AT\r\r\nOK\r\n");
}

TEST(HayesModem, AnUnusableAddressIsNoCarrierToo) {
    for (const char* address : {"127.0.0.1:99999", "127.0.0.1:", "127.0.0.1:2x", "[::1"}) {
        ModemRig rig;
        rig.type(std::string("ATDP") + address + "\r");
        rig.take();
        rig.advance(pc::HayesModem::min_dial_ns);
        EXPECT_EQ(rig.take(), "\r\nNO CARRIER\r\n") << address;
    }
}

TEST(HayesModem, AByteWhileDiallingAbandonsTheCall) {
    ModemRig rig;
    LoopbackListener server;
    dial(rig, server);
    rig.type(" ");
    EXPECT_EQ(rig.take(), "\r\nNO CARRIER\r\n");
    EXPECT_EQ(rig.modem.mode(), Mode::command);
    EXPECT_EQ(server.read_bytes(1, 1000), ""); // the far end sees the close
    rig.advance(pc::HayesModem::min_dial_ns);
    EXPECT_EQ(rig.take(), ""); // and no late result
}

TEST(HayesModem, TheFarEndClosingGivesNoCarrierAfterItsLastBytes) {
    ModemRig rig;
    LoopbackListener server;
    connect(rig, server);
    server.send("bye\r\n");
    server.close_call();
    EXPECT_EQ(rig.take_until("NO CARRIER\r\n"), "bye\r\n\r\nNO CARRIER\r\n");
    EXPECT_EQ(rig.modem.mode(), Mode::command);
    EXPECT_EQ(rig.modem.modem_status_inputs() & 0x80, 0);
    rig.type("AT\r");
    EXPECT_EQ(rig.take(), "AT\r\r\nOK\r\n");
}

TEST(HayesModem, ACallClosedBeforeTheResultStillConnectsFirst) {
    ModemRig rig;
    LoopbackListener server;
    dial(rig, server);
    server.send("busy, call later\r\n");
    server.close_call();
    rig.settle();
    rig.advance(pc::HayesModem::min_dial_ns);
    EXPECT_EQ(rig.take_until("NO CARRIER\r\n"),
              "\r\nCONNECT\r\nbusy, call later\r\n\r\nNO CARRIER\r\n");
}

TEST(HayesModem, EscapeWithGuardTimesKeepsTheCallAndAtoReturns) {
    ModemRig rig;
    LoopbackListener server;
    connect(rig, server);
    rig.type("data");
    rig.advance(1000 * ms);
    rig.type_slowly("+++", 100 * ms);
    rig.advance(999 * ms);
    EXPECT_EQ(rig.take(), "");
    rig.advance(1 * ms);
    EXPECT_EQ(rig.take(), "\r\nOK\r\n");
    EXPECT_EQ(rig.modem.mode(), Mode::online_command);
    EXPECT_EQ(server.read_bytes(7), "data+++"); // the '+' went on, as from a real modem

    server.send("while away");
    rig.settle();
    rig.type("ATS2?\r");
    EXPECT_EQ(rig.take(), "ATS2?\r\r\n043\r\n\r\nOK\r\n"); // nothing of the far end mixed in
    rig.type("ATO\r");
    EXPECT_EQ(rig.take_until("away"), "ATO\r\r\nCONNECT\r\nwhile away");
    EXPECT_EQ(rig.modem.mode(), Mode::online);
    rig.type("more");
    EXPECT_EQ(server.read_bytes(4), "more");

    // A second escape, then ATH ends the call.
    rig.advance(1000 * ms);
    rig.type("+++");
    rig.advance(1000 * ms);
    EXPECT_EQ(rig.take(), "\r\nOK\r\n");
    rig.type("ATH\r");
    EXPECT_EQ(rig.take(), "ATH\r\r\nOK\r\n");
    server.read_bytes(3);
    EXPECT_EQ(server.read_bytes(1, 1000), "");
    rig.type("ATO\r");
    EXPECT_EQ(rig.take(), "ATO\r\r\nNO CARRIER\r\n");
}

TEST(HayesModem, EscapeWithoutItsGuardTimesIsData) {
    struct Case {
        const char* name;
        int64_t before_ns;
        int64_t between_ns;
        const char* after; // typed at once after the third '+'
    };
    const Case cases[] = {
        {"no silence before", 100 * ms, 10 * ms, ""},
        {"a byte right after", 1000 * ms, 10 * ms, "x"},
        {"a fourth plus", 1000 * ms, 10 * ms, "+"},
        {"too slow between", 1000 * ms, 1100 * ms, ""},
    };
    for (const auto& c : cases) {
        ModemRig rig;
        LoopbackListener server;
        connect(rig, server);
        rig.type("a");
        rig.advance(c.before_ns);
        rig.type("+");
        rig.type_slowly("++", c.between_ns);
        rig.type(c.after);
        rig.advance(2000 * ms);
        EXPECT_EQ(rig.take(), "") << c.name;
        EXPECT_EQ(rig.modem.mode(), Mode::online) << c.name;
        EXPECT_EQ(server.read_bytes(4 + strlen(c.after)), std::string("a+++") + c.after) << c.name;
    }
}

TEST(HayesModem, NothingIsLostWhileThePcTakesNothing) {
    ModemRig rig;
    LoopbackListener server;
    connect(rig, server);
    std::string burst;
    for (int i = 0; i < 200000; ++i) burst += char('a' + i % 26);
    std::thread writer([&] { server.send(burst); });
    // The modem keeps only its room; TCP holds the rest until the PC takes some.
    rig.settle();
    std::string got;
    rig.pump_until([&] {
        got += rig.take();
        return got.size() >= burst.size();
    });
    writer.join();
    EXPECT_EQ(got.size(), burst.size());
    EXPECT_TRUE(got == burst);
}

TEST(HayesModem, DroppingDtrHangsUp) {
    ModemRig rig;
    rig.modem.set_modem_control(true, true);
    LoopbackListener server;
    connect(rig, server);
    rig.modem.set_modem_control(false, true);
    EXPECT_EQ(rig.take(), "\r\nNO CARRIER\r\n");
    EXPECT_EQ(rig.modem.mode(), Mode::command);
}

} // namespace
