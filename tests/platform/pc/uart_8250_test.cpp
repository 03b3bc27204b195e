// The 8250 register model alone, against a fake line and a clock the test sets.
#include "platform/pc/uart_8250.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/platform/pc/fake_line.h"

using namespace pc;
using serial_test::FakeLine;

namespace {

struct UartFixture : ::testing::Test {
    FakeLine line;
    int64_t now_ns = 0;
    Uart8250 uart{4, [this] { return now_ns; }};
    void SetUp() override { uart.attach(&line); }

    uint8_t status() { return uart.read(uart_reg::line_status); }
    bool thr_empty() { return (status() & lsr_bit::thr_empty) != 0; }
    bool transmitter_empty() { return (status() & lsr_bit::transmitter_empty) != 0; }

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
    uart.service(now_ns);
    EXPECT_EQ(line.takes, 1);
    for (int i = 0; i < 5; ++i) {
        uart.service(now_ns);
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

// A line that reads in blocks hands each one over; the UART takes its bytes without a call and
// asks the line again only when the block is used up.
class BlockLine : public Line {
  public:
    explicit BlockLine(std::vector<std::string> blocks) : blocks_(std::move(blocks)) {}
    int peek_received() override { return -1; }
    void take_received() override {}
    int receive() override {
        ++calls;
        while (next_ < blocks_.size()) {
            const std::string& b = blocks_[next_++];
            if (b.empty()) continue; // a read that found nothing
            const auto* p = reinterpret_cast<const uint8_t*>(b.data());
            hand_over_block(p + 1, p + b.size());
            return p[0];
        }
        hand_over_block(nullptr, nullptr);
        return -1;
    }
    void send(uint8_t) override {}
    int calls = 0;

  private:
    std::vector<std::string> blocks_;
    size_t next_ = 0;
};

TEST(Uart8250, TakesBlocksOfReceivedBytesInOrder) {
    BlockLine line({"abc", "", "d", "efgh"});
    Uart8250 uart{4, [] { return int64_t{0}; }};
    uart.attach(&line);
    std::string got;
    while (uart.read(uart_reg::line_status) & lsr_bit::data_ready)
        got.push_back(char(uart.read(uart_reg::data)));
    EXPECT_EQ(got, "abcdefgh");
    EXPECT_EQ(uart.bytes_read(), 8u);
    // Once for each block with bytes (the empty read is passed over inside one), then once after
    // the last byte and once for the status read that finds nothing: never for a byte of a block.
    EXPECT_EQ(line.calls, 5);
}

TEST_F(UartFixture, TransmitHoldingRegisterWaitsForTheLine) {
    EXPECT_EQ(uart.read(uart_reg::line_status), lsr_bit::thr_empty | lsr_bit::transmitter_empty);
    line.ready = false;
    uart.write(uart_reg::data, 'x');
    EXPECT_EQ(uart.read(uart_reg::line_status) & (lsr_bit::thr_empty | lsr_bit::transmitter_empty),
              0);
    EXPECT_TRUE(line.sent.empty());
    line.ready = true;
    uart.service(now_ns);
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
    uart.service(now_ns);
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

// One frame is a start bit, the data bits, the parity bit if any and two stop bits at the speed
// programmed. After one write THR is empty at once (the shift register took the byte) and the
// transmitter after one frame; after two writes in a row THR empties when the first frame ends and
// the transmitter after the second. The line gets each byte as its frame starts, and the THR-empty
// interrupt comes with THR empty.
TEST_F(UartFixture, TransmitterKeepsTheTimeOfItsFrames) {
    struct Case {
        uint16_t divisor;
        unsigned baud;
        uint8_t lcr;
        const char* frame;
        int64_t bits;
    };
    const Case cases[] = {
        {96, 1200, 0x16, "7N2", 10}, {96, 1200, 0x17, "8N2", 11}, {96, 1200, 0x1E, "7E2", 11},
        {96, 1200, 0x1F, "8E2", 12}, {48, 2400, 0x16, "7N2", 10}, {48, 2400, 0x17, "8N2", 11},
        {48, 2400, 0x1E, "7E2", 11}, {48, 2400, 0x1F, "8E2", 12}, {3, 38400, 0x16, "7N2", 10},
        {3, 38400, 0x17, "8N2", 11}, {3, 38400, 0x1E, "7E2", 11}, {3, 38400, 0x1F, "8E2", 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.baud) + " " + c.frame);
        const int64_t frame = (c.bits * 1'000'000'000 + c.baud - 1) / c.baud;
        program(c.divisor, c.lcr);
        uart.write(uart_reg::modem_control, mcr_bit::out2);
        uart.write(uart_reg::interrupt_enable, 0);
        uart.write(uart_reg::interrupt_enable, ier_bit::thr_empty);
        EXPECT_EQ(uart.read(uart_reg::interrupt_id), 0x02); // enabled while empty: raised at once

        // One write.
        const int64_t t0 = now_ns += 1'000'000'000;
        line.sent.clear();
        uart.write(uart_reg::data, 'a');
        EXPECT_EQ(line.sent, "a") << "on the wire as it is written";
        EXPECT_TRUE(thr_empty());
        EXPECT_FALSE(transmitter_empty());
        EXPECT_TRUE(uart.interrupt_asserted());
        EXPECT_EQ(uart.read(uart_reg::interrupt_id), 0x02);
        EXPECT_EQ(uart.frame_end_ns(), t0 + frame);
        now_ns = t0 + frame - 1;
        EXPECT_FALSE(transmitter_empty());
        now_ns = t0 + frame;
        EXPECT_TRUE(transmitter_empty());
        EXPECT_EQ(uart.frame_end_ns(), WaitSet::never);

        // Two writes in a row.
        const int64_t t1 = now_ns += 1'000'000'000;
        uart.write(uart_reg::data, 'b');
        uart.write(uart_reg::data, 'c');
        EXPECT_EQ(line.sent, "ab") << "the second byte waits in THR";
        EXPECT_FALSE(thr_empty());
        uart.service(now_ns);
        EXPECT_FALSE(uart.interrupt_asserted()) << "the second write took the interrupt back";
        now_ns = t1 + frame - 1;
        uart.service(now_ns);
        EXPECT_FALSE(thr_empty());
        EXPECT_FALSE(uart.interrupt_asserted());
        EXPECT_EQ(line.sent, "ab");
        now_ns = t1 + frame;
        uart.service(now_ns);
        EXPECT_EQ(line.sent, "abc");
        EXPECT_TRUE(uart.interrupt_asserted());
        EXPECT_TRUE(thr_empty());
        EXPECT_FALSE(transmitter_empty());
        EXPECT_EQ(uart.read(uart_reg::interrupt_id), 0x02);
        EXPECT_FALSE(uart.interrupt_asserted()) << "identified, so cleared";
        now_ns = t1 + 2 * frame - 1;
        EXPECT_FALSE(transmitter_empty());
        now_ns = t1 + 2 * frame;
        uart.service(now_ns);
        EXPECT_EQ(uart.frame_end_ns(), WaitSet::never) << "no deadline once the frame has ended";
        EXPECT_TRUE(transmitter_empty());
    }
}

// A look that comes late (the machine slept past a frame's end) still puts the waiting byte on the
// wire at that end, so the frames after it keep their time; a byte written to an idle transmitter
// starts its frame when written. A byte the line holds starts its frame when the line takes it.
TEST_F(UartFixture, FramesFollowEachOtherWithoutGapsHoweverLateTheLook) {
    program(3, 0x17); // 38400, 8N2
    const int64_t frame = 286459;
    now_ns = 5'000'000;
    uart.write(uart_reg::data, '1');
    uart.write(uart_reg::data, '2');
    now_ns += 10 * frame; // nobody looked meanwhile
    uart.service(now_ns);
    EXPECT_EQ(line.sent, "12");
    EXPECT_TRUE(transmitter_empty()) << "the second frame began at the end of the first";
    uart.write(uart_reg::data, '3');
    EXPECT_EQ(uart.frame_end_ns(), now_ns + frame);

    now_ns += frame;
    line.ready = false;
    uart.write(uart_reg::data, '4');
    now_ns += 5 * frame;
    EXPECT_FALSE(thr_empty());
    line.ready = true;
    EXPECT_TRUE(thr_empty());
    EXPECT_EQ(line.sent, "1234");
    EXPECT_EQ(uart.frame_end_ns(), now_ns + frame);
}

// Before a divisor is programmed the transmitter does not pace: both bytes go at once.
TEST_F(UartFixture, DivisorZeroSendsAtOnce) {
    uart.write(uart_reg::line_control, 0x17);
    uart.write(uart_reg::data, 'x');
    uart.write(uart_reg::data, 'y');
    EXPECT_EQ(line.sent, "xy");
    EXPECT_TRUE(thr_empty());
    EXPECT_TRUE(transmitter_empty());
    EXPECT_EQ(uart.frame_end_ns(), WaitSet::never);
}

// At the program's end a byte waiting in THR goes to the line at once.
TEST_F(UartFixture, AWaitingByteIsHandedOverAtTheEnd) {
    program(96, 0x17);
    uart.write(uart_reg::data, 'e');
    uart.write(uart_reg::data, 'n');
    EXPECT_EQ(line.sent, "e");
    uart.hand_over_waiting_byte();
    EXPECT_EQ(line.sent, "en");
    EXPECT_TRUE(thr_empty());
}

struct StatusLine : FakeLine {
    uint8_t inputs = 0;
    uint8_t modem_status_inputs() override { return inputs; }
};

TEST(Uart8250, ModemStatusFollowsTheLineWithDeltas) {
    StatusLine line;
    Uart8250 uart(3, [] { return int64_t(0); });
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
    Uart8250 other(4, [] { return int64_t(0); });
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
