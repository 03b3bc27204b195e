// The 8250 register model alone, against a fake line.
#include "platform/pc/uart_8250.h"

#include <gtest/gtest.h>

#include "tests/platform/pc/fake_line.h"

using namespace pc;
using serial_test::FakeLine;

namespace {

struct UartFixture : ::testing::Test {
    FakeLine line;
    Uart8250 uart{4};
    void SetUp() override { uart.attach(&line); }

    void program(uint16_t divisor, uint8_t lcr) {
        uart.write(uart_reg::line_control, 0x80);
        uart.write(uart_reg::data, uint8_t(divisor & 0xFF));
        uart.write(uart_reg::interrupt_enable, uint8_t(divisor >> 8));
        uart.write(uart_reg::line_control, lcr);
    }
};

TEST_F(UartFixture, DivisorLatchHidesBehindLineControlBit7) {
    uart.write(uart_reg::interrupt_enable, 0x01);
    program(0x0180, 0x17);
    EXPECT_EQ(uart.divisor(), 0x0180);
    EXPECT_EQ(uart.read(uart_reg::interrupt_enable), 0x01); // the real IER again
    uart.write(uart_reg::line_control, 0x97);
    EXPECT_EQ(uart.read(uart_reg::data), 0x80);
    EXPECT_EQ(uart.read(uart_reg::interrupt_enable), 0x01); // divisor high byte
    uart.write(uart_reg::line_control, 0x17);
    EXPECT_TRUE(line.sent.empty()); // nothing written to the divisor went out as data
}

TEST_F(UartFixture, FormatReachesTheLineOnceTheLatchCloses) {
    struct Case {
        uint16_t divisor;
        uint8_t lcr;
        unsigned baud;
        int data_bits;
        char parity;
        int stop_bits;
    };
    const Case cases[] = {
        {96, 0x17, 1200, 8, 'N', 2},  {384, 0x0F, 300, 8, 'O', 2}, {3, 0x1F, 38400, 8, 'E', 2},
        {12, 0x16, 9600, 7, 'N', 2},  {48, 0x0E, 2400, 7, 'O', 2}, {6, 0x1E, 19200, 7, 'E', 2},
        {1, 0x03, 115200, 8, 'N', 1}, {24, 0x2B, 4800, 8, 'M', 1}, {192, 0x3A, 600, 7, 'S', 1},
    };
    for (const auto& c : cases) {
        line.formats.clear();
        program(c.divisor, c.lcr);
        ASSERT_EQ(line.formats.size(), 1u) << int(c.lcr);
        const LineFormat& f = line.formats.back();
        EXPECT_EQ(f.baud, c.baud);
        EXPECT_EQ(f.data_bits, c.data_bits);
        EXPECT_EQ(f.parity, c.parity);
        EXPECT_EQ(f.stop_bits, c.stop_bits);
    }
    // The same format again, and the latch reopened and closed: the line is not told twice.
    program(1, 0x03);
    line.formats.clear();
    program(1, 0x03);
    uart.write(uart_reg::line_control, 0x03);
    EXPECT_TRUE(line.formats.empty());
}

TEST_F(UartFixture, NextByteIsTakenOnlyAfterTheReceiveBufferIsRead) {
    line.arrive("ABC");
    uart.service();
    EXPECT_EQ(line.takes, 1);
    for (int i = 0; i < 5; ++i) {
        uart.service();
        EXPECT_EQ(uart.read(uart_reg::line_status) & lsr_bit::data_ready, 1);
    }
    EXPECT_EQ(line.takes, 1); // polling the status takes nothing more
    EXPECT_EQ(uart.read(uart_reg::data), 'A');
    EXPECT_EQ(uart.read(uart_reg::data), 'B');
    EXPECT_EQ(uart.read(uart_reg::data), 'C');
    EXPECT_EQ(uart.read(uart_reg::line_status) & lsr_bit::data_ready, 0);
    EXPECT_EQ(uart.bytes_read(), 3u);
    EXPECT_EQ(uart.read(uart_reg::data), 'C'); // an empty buffer reads its last byte again
    EXPECT_EQ(uart.bytes_read(), 3u);
}

TEST_F(UartFixture, TransmitHoldingRegisterWaitsForTheLine) {
    EXPECT_EQ(uart.read(uart_reg::line_status), lsr_bit::thr_empty | lsr_bit::transmitter_empty);
    line.ready = false;
    uart.write(uart_reg::data, 'x');
    EXPECT_EQ(uart.read(uart_reg::line_status) & (lsr_bit::thr_empty | lsr_bit::transmitter_empty),
              0);
    EXPECT_TRUE(line.sent.empty());
    line.ready = true;
    uart.service();
    EXPECT_EQ(line.sent, "x");
    EXPECT_NE(uart.read(uart_reg::line_status) & lsr_bit::thr_empty, 0);
}

TEST_F(UartFixture, ModemControlReachesTheLineWhenDtrOrRtsChange) {
    uart.write(uart_reg::modem_control, 0x0B);
    uart.write(uart_reg::modem_control, 0x0B);
    uart.write(uart_reg::modem_control, 0x09); // RTS off
    uart.write(uart_reg::modem_control, 0x08); // DTR off
    ASSERT_EQ(line.controls.size(), 3u);
    EXPECT_EQ(line.controls[0], std::make_pair(true, true));
    EXPECT_EQ(line.controls[1], std::make_pair(true, false));
    EXPECT_EQ(line.controls[2], std::make_pair(false, false));
    EXPECT_EQ(uart.read(uart_reg::modem_control), 0x08);
}

TEST_F(UartFixture, ReceivedDataInterruptNeedsEnableOut2AndData) {
    line.arrive("z");
    uart.service();
    EXPECT_FALSE(uart.interrupt_asserted());
    uart.write(uart_reg::interrupt_enable, 0x01);
    EXPECT_FALSE(uart.interrupt_asserted()); // OUT2 off: the card keeps it from the IRQ line
    uart.write(uart_reg::modem_control, 0x0B);
    EXPECT_TRUE(uart.interrupt_asserted());
    EXPECT_EQ(uart.read(uart_reg::interrupt_id), 0x04);
    uart.read(uart_reg::data);
    EXPECT_FALSE(uart.interrupt_asserted());
    EXPECT_EQ(uart.read(uart_reg::interrupt_id), 0x01);
}

TEST_F(UartFixture, TransmitEmptyInterruptClearsOnIdentification) {
    uart.write(uart_reg::modem_control, 0x08);
    uart.write(uart_reg::interrupt_enable, 0x02);
    EXPECT_TRUE(uart.interrupt_asserted());
    EXPECT_EQ(uart.read(uart_reg::interrupt_id), 0x02);
    EXPECT_FALSE(uart.interrupt_asserted());
    uart.write(uart_reg::data, 'q');
    EXPECT_TRUE(uart.interrupt_asserted()); // sent at once, so empty again
}

struct StatusLine : FakeLine {
    uint8_t inputs = 0;
    uint8_t modem_status_inputs() override { return inputs; }
};

TEST(Uart8250, ModemStatusFollowsTheLineWithDeltas) {
    StatusLine line;
    Uart8250 uart(3);
    EXPECT_EQ(uart.read(uart_reg::modem_status), 0x00); // nothing wired
    uart.attach(&line);
    line.inputs = 0x30;
    EXPECT_EQ(uart.read(uart_reg::modem_status), 0x33); // CTS, DSR and their deltas
    EXPECT_EQ(uart.read(uart_reg::modem_status), 0x30);
    line.inputs = 0xB0;
    EXPECT_EQ(uart.read(uart_reg::modem_status), 0xB8); // carrier came: DDCD
    line.inputs = 0x70;                                 // carrier gone, ringing
    EXPECT_EQ(uart.read(uart_reg::modem_status), 0x78);
    line.inputs = 0x30; // ring ended: trailing edge
    EXPECT_EQ(uart.read(uart_reg::modem_status), 0x34);

    FakeLine plain;
    Uart8250 other(4);
    other.attach(&plain);
    EXPECT_EQ(other.read(uart_reg::modem_status) & 0xF0, 0xB0); // CTS, DSR, DCD
}

TEST_F(UartFixture, LoopbackSendsToItself) {
    uart.write(uart_reg::modem_control, 0x1B);
    uart.write(uart_reg::data, 'L');
    EXPECT_TRUE(line.sent.empty());
    EXPECT_EQ(uart.read(uart_reg::line_status) & lsr_bit::data_ready, 1);
    EXPECT_EQ(uart.read(uart_reg::data), 'L');
    EXPECT_EQ(uart.read(uart_reg::modem_status) & 0xF0, 0xB0); // RTS→CTS, DTR→DSR, OUT2→DCD
}

TEST_F(UartFixture, ScratchRegisterKeepsItsValue) {
    uart.write(uart_reg::scratch, 0x5A);
    EXPECT_EQ(uart.read(uart_reg::scratch), 0x5A);
}

} // namespace
