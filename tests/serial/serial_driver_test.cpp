// The program's UART driver on the headless PC: the register sequences it performs, read from
// the port log, and its receive ring.
#include "serial/serial_port.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/settings.h"
#include "platform/headless/headless.h"
#include "platform/lines/scripted_line.h"
#include "platform/pc.h"
#include "tests/support/program_at_start.h"

using pc::Headless;
using pc::PortAccess;

namespace {

// One expected port access. For a read, the value field is just a filler, since what the hardware
// returns is not part of the sequence.
struct Access {
    bool write;
    uint16_t port;
    uint8_t value; // for reads: not compared
};
// Short names that keep the expected tables readable, one access to a line.
constexpr bool W = true, R = false;

// The accesses of the log from the first write to first_port on, as many as expected.
void expect_sequence(const std::vector<PortAccess>& log, const std::vector<Access>& expected,
                     size_t from = 0) {
    // Guards the indexing below, as from + i would run past a short log. ASSERT leaves this helper
    // alone and the calling test goes on, so its later checks still run. Accesses after the
    // expected ones are not looked at.
    ASSERT_GE(log.size(), from + expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        const PortAccess& got = log[from + i];
        EXPECT_EQ(got.write, expected[i].write) << "access " << i;
        EXPECT_EQ(got.port, expected[i].port) << "access " << i;
        if (expected[i].write) {
            EXPECT_EQ(got.value, expected[i].value) << "access " << i;
        }
    }
}

// Keeps log order and drops reads, so a test can count or check the writes to one register
// wherever they fall in the log.
std::vector<PortAccess> writes_to(const std::vector<PortAccess>& log, uint16_t port) {
    std::vector<PortAccess> out;
    for (const auto& a : log) {
        if (a.write && a.port == port) out.push_back(a);
    }
    return out;
}

// The i / 251 term breaks the period of 256 that i * 7 alone would have: byte 0 is 0, but byte 256
// is (1792 + 1) & 0xFF = 1. A lost or doubled block of 256 bytes therefore shows up in a
// comparison. The pattern also runs through zero and control bytes.
std::string bytes_pattern(size_t count) {
    std::string s;
    for (size_t i = 0; i < count; ++i) s += char((i * 7 + i / 251) & 0xFF);
    return s;
}

using SerialDriver = test_support::ProgramAtStart;
using SerialRing = test_support::ProgramAtStart;

TEST_F(SerialDriver, DefaultOpenProgramsCom1) {
    settings = Settings{};
    Headless h;
    // Taken before the run, as serial_open replaces the vector. COM1 uses IRQ4, which is vector 8
    // + 4 = 0x0C.
    const pc::Vector before = pc::get_interrupt_vector(0x0C);
    h.run(serial_open);
    // Order matters here. The interrupt enables of all four ports are cleared first. Writing 0x80
    // to line control then opens the divisor latch, so that 0x3F8 and 0x3F9 take the divisor
    // 0x0060 = 96, and 115200 / 96 = 1200 baud. Writing 0x17 closes the latch and sets 8N2. The
    // reads clear stale status before the receive interrupt is enabled, and the last write clears
    // bit 4 of the controller's mask to let IRQ4 through.
    expect_sequence(h.port_log(), {
                                      {W, 0x3F9, 0x00},
                                      {W, 0x2F9, 0x00},
                                      {W, 0x3E9, 0x00},
                                      {W, 0x3E1, 0x00},
                                      {W, 0x3FB, 0x80},
                                      {W, 0x3F8, 0x60},
                                      {W, 0x3F9, 0x00},
                                      {W, 0x3FB, 0x17},
                                      {R, 0x3FB, 0},
                                      {W, 0x3FB, 0x17},
                                      {R, 0x3F8, 0},
                                      {W, 0x3FC, 0x0B},
                                      {R, 0x3FE, 0},
                                      {R, 0x3FD, 0},
                                      {W, 0x3F9, 0x01},
                                      {R, 0x21, 0},
                                      {W, 0x21, 0xA8},
                                  });
    EXPECT_NE(pc::get_interrupt_vector(0x0C), before);
    const pc::ScriptedLine* line = h.line(1);
    EXPECT_EQ(line->format().baud, 1200u);
    EXPECT_EQ(line->format().data_bits, 8);
    EXPECT_EQ(line->format().parity, 'N');
    EXPECT_EQ(line->format().stop_bits, 2);
    EXPECT_TRUE(line->dtr() && line->rts());
}

TEST_F(SerialDriver, Com4UsesBase3E0AndVector0B) {
    settings = Settings{};
    settings.com_port = 4;
    Headless h;
    const pc::Vector before_0b = pc::get_interrupt_vector(0x0B);
    const pc::Vector before_0c = pc::get_interrupt_vector(0x0C);
    // The second argument picks the port. COM1 is given text as well, so a driver reading the
    // wrong UART would not come up with "on four".
    h.wait_ms(5).receive("on four", 4).wait_ms(5).receive("not on one", 1);
    std::string got;
    h.run([&] {
        serial_open();
        while (got.size() < 7) {
            if (serial_available()) got += char(serial_read());
        }
    });
    // Starts at access 4, after the four writes that clear the interrupt enables. The final mask
    // 0xB0 has bit 3 clear for IRQ3, where COM1's 0xA8 has bit 4 clear for IRQ4.
    expect_sequence(h.port_log(),
                    {
                        {W, 0x3E3, 0x80},
                        {W, 0x3E0, 0x60},
                        {W, 0x3E1, 0x00},
                        {W, 0x3E3, 0x17},
                        {R, 0x3E3, 0},
                        {W, 0x3E3, 0x17},
                        {R, 0x3E0, 0},
                        {W, 0x3E4, 0x0B},
                        {R, 0x3E6, 0},
                        {R, 0x3E5, 0},
                        {W, 0x3E1, 0x01},
                        {R, 0x21, 0},
                        {W, 0x21, 0xB0},
                    },
                    4);
    EXPECT_NE(pc::get_interrupt_vector(0x0B), before_0b);
    // COM1's vector must stay as found, since COM4 interrupts through IRQ3 and vector 8 + 3 =
    // 0x0B.
    EXPECT_EQ(pc::get_interrupt_vector(0x0C), before_0c);
    EXPECT_EQ(got, "on four");
    // COM3 and COM4 do not write modem control again in the handler.
    EXPECT_EQ(writes_to(h.port_log(), 0x3E4).size(), 1u);
}

// The divisor is 115200 / baud, so 300 baud gives 384 = 0x180, low byte 0x80 and high byte 0x01.
// Line control is parity * 8 + 4 + data_bits, where the 4 selects two stop bits. Parity 2 with
// data_bits 3 gives 16 + 4 + 3 = 0x17, and parity 1 with data_bits 2 gives 8 + 4 + 2 = 0x0E.
TEST_F(SerialDriver, LineControlAndDivisorTables) {
    struct Case {
        int16_t baud_code, data_bits, parity;
        uint8_t divisor_low, divisor_high, line_control;
        unsigned baud;
        int bits;
        char parity_char;
    };
    const Case cases[] = {
        {2, 3, 2, 0x80, 0x01, 0x17, 300, 8, 'N'},   {3, 3, 1, 0xC0, 0x00, 0x0F, 600, 8, 'O'},
        {4, 3, 3, 0x60, 0x00, 0x1F, 1200, 8, 'E'},  {5, 2, 2, 0x30, 0x00, 0x16, 2400, 7, 'N'},
        {6, 2, 1, 0x18, 0x00, 0x0E, 4800, 7, 'O'},  {7, 2, 3, 0x0C, 0x00, 0x1E, 9600, 7, 'E'},
        {8, 3, 2, 0x06, 0x00, 0x17, 19200, 8, 'N'}, {9, 3, 2, 0x03, 0x00, 0x17, 38400, 8, 'N'},
    };
    for (const auto& c : cases) {
        settings = Settings{};
        settings.baud_code = c.baud_code;
        settings.data_bits = c.data_bits;
        settings.parity = c.parity;
        Headless h;
        h.run(serial_open);
        expect_sequence(h.port_log(),
                        {{W, 0x3FB, 0x80},
                         {W, 0x3F8, c.divisor_low},
                         {W, 0x3F9, c.divisor_high},
                         {W, 0x3FB, c.line_control}},
                        4);
        // The driver's own line_control variable has to agree with what it wrote to the register.
        EXPECT_EQ(line_control, c.line_control);
        // The format as the far side of the UART sees it, which checks the register values by
        // their effect.
        const pc::LineFormat& f = h.line(1)->format();
        EXPECT_EQ(f.baud, c.baud) << int(c.baud_code);
        EXPECT_EQ(f.data_bits, c.bits) << int(c.baud_code);
        EXPECT_EQ(f.parity, c.parity_char) << int(c.baud_code);
        EXPECT_EQ(f.stop_bits, 2);
    }
}

TEST_F(SerialDriver, PolledModeTouchesNoVectorAndNoInterruptEnable) {
    settings = Settings{};
    // -1 selects polling, so the driver must find the byte by itself, without a handler to store
    // it.
    settings.noint = -1;
    Headless h;
    const pc::Vector b = pc::get_interrupt_vector(0x0B), c = pc::get_interrupt_vector(0x0C);
    h.wait_ms(5).receive("p");
    int16_t before = 0, after = 0, byte = 0;
    h.run([&] {
        serial_open();
        // Asked before the scripted byte arrives at 5 ms, so the answer must be 0.
        before = serial_available();
        while (!serial_available()) {
        }
        after = serial_available();
        byte = serial_read();
    });
    // Every interrupt enable register is written 0 once; 0x3F9 also takes the divisor's high byte
    // (0) while the latch is open.
    for (uint16_t ier : {0x3F9, 0x2F9, 0x3E9, 0x3E1}) {
        for (const auto& w : writes_to(h.port_log(), ier)) EXPECT_EQ(w.value, 0) << std::hex << ier;
    }
    EXPECT_EQ(writes_to(h.port_log(), 0x3F9).size(), 2u); // the zero, the divisor high byte
    EXPECT_TRUE(writes_to(h.port_log(), 0x21).empty());
    EXPECT_EQ(pc::get_interrupt_vector(0x0B), b);
    EXPECT_EQ(pc::get_interrupt_vector(0x0C), c);
    EXPECT_EQ(before, 0);
    // True is -1, all bits set, so a comparison with 1 would fail.
    EXPECT_EQ(after, -1);
    EXPECT_EQ(byte, 'p');
}

// A key is a 16-bit value and its low byte is what goes out. 0x3B00 has a low byte of 0 and sends
// a zero byte; 'A' | 0x1E00 sends a plain 'A'.
TEST_F(SerialDriver, AnExtendedKeySendsAZeroByte) {
    settings = Settings{};
    Headless h;
    h.run([] {
        serial_open();
        serial_send(int16_t(0x3B00));
        serial_send('A' | 0x1E00);
    });
    // The length is given because the literal would otherwise end at its leading zero byte.
    EXPECT_EQ(h.sent(), std::string("\0A", 2));
}

TEST_F(SerialDriver, CloseMasksAndUnhooksButLeavesDtrAndRtsRaised) {
    settings = Settings{};
    Headless h;
    const pc::Vector before = pc::get_interrupt_vector(0x0C);
    uint8_t ier = 0, mcr = 0, mask = 0;
    h.run([&] {
        serial_open();
        serial_close();
        // Read back inside the run, straight after the close, to see which registers it left
        // alone.
        ier = pc::port_in(0x3F9);
        mcr = pc::port_in(0x3FC);
        mask = pc::port_in(0x21);
    });
    EXPECT_EQ(pc::get_interrupt_vector(0x0C), before);
    // The UART keeps its receive interrupt enabled after the close; the controller's mask bit for
    // IRQ4, checked below, is what holds it off.
    EXPECT_EQ(ier, 0x01);
    EXPECT_EQ(mcr, 0x0B);
    EXPECT_EQ(mask & 0x10, 0x10);
    EXPECT_TRUE(h.line(1)->dtr() && h.line(1)->rts());
}

// ---- The ring
// ------------------------------------------------------------------------------------

TEST_F(SerialRing, NineHundredNinetyNineUnreadBytesReadBackInOrder) {
    settings = Settings{};
    Headless h;
    const std::string sent = bytes_pattern(999);
    // The key serves as the signal to go on. Until it comes the program does not touch the serial
    // port, so the handler alone fills the ring.
    h.wait_ms(5).receive(sent).wait_ms(100).key(pc::keystroke::of('x'));
    std::string got;
    int16_t head = 0, tail = -1;
    h.run([&] {
        serial_open();
        while (!pc::dos_input_status()) {
        }
        // Both indices are copied before the drain, which moves the tail.
        head = rx_head;
        tail = rx_tail;
        while (serial_available()) got += char(serial_read());
    });
    // 999 is the most the ring holds: one more byte would bring the head round to the tail, which
    // is how an empty ring looks.
    EXPECT_EQ(head, 999);
    EXPECT_EQ(tail, 0);
    EXPECT_EQ(got, sent);
}

TEST_F(SerialRing, IndicesWrapFrom1000ToZeroAtTheirNextUse) {
    settings = Settings{};
    Headless h;
    h.wait_ms(5).receive(bytes_pattern(999)).wait_ms(5).receive("A").wait_ms(5).receive("B");
    std::vector<int> seen;
    std::string tail_bytes;
    h.run([&] {
        serial_open();
        // serial_read waits when the ring is empty, so these calls can start before the first byte
        // has arrived.
        for (int i = 0; i < 999; ++i) serial_read();
        seen.push_back(rx_head);
        seen.push_back(rx_tail);
        while (rx_head != 1000) pc::release_time_slice();
        tail_bytes += char(serial_read());
        seen.push_back(rx_tail); // 1000, not yet wrapped
        while (rx_head == 1000) pc::release_time_slice();
        seen.push_back(rx_head); // wrapped at the store of B
        tail_bytes += char(serial_read());
        seen.push_back(rx_tail);
    });
    // After 999 reads both indices are 999. "A" goes into slot 999 and moves the head to 1000, and
    // reading it moves the tail there too. "B" finds the head at 1000, goes into slot 0 and leaves
    // the head at 1; its read does the same to the tail.
    EXPECT_EQ(seen, (std::vector<int>{999, 999, 1000, 1, 1}));
    EXPECT_EQ(tail_bytes, "AB");
}

TEST_F(SerialRing, ABurstWhileTheProgramReadsNothingArrivesWhole) {
    for (int16_t noint : {0, -1}) {
        settings = Settings{};
        settings.noint = noint;
        Headless h;
        // About ten times what the ring holds, so most of the burst has to wait outside it until
        // the program reads.
        const std::string sent = bytes_pattern(10000);
        h.wait_ms(5).receive(sent).wait_ms(500).key(pc::keystroke::of('x'));
        std::string got;
        h.run([&] {
            serial_open();
            while (!pc::dos_input_status()) { // busy elsewhere: nothing is read for a while
            }
            while (got.size() < sent.size()) got += char(serial_read());
        });
        EXPECT_EQ(got.size(), sent.size()) << "noint " << noint;
        EXPECT_TRUE(got == sent) << "noint " << noint;
        EXPECT_EQ(h.line(1)->waiting(), 0u);
    }
}

// The program drains its ring a byte a pass without a request but its key poll, which the
// receive handler's runs allow for. A send that waited for THR empty meanwhile (1200 bit/s: 9 ms a
// frame, thousands of status reads in a busy loop) slept instead, and leaves that allowance to the
// drain: every byte is read, none is left in the ring while the program sleeps.
TEST_F(SerialRing, BytesWaitingInTheRingAreReadAfterASendThatWaited) {
    settings = Settings{};
    Headless h;
    const std::string burst = bytes_pattern(500);
    h.wait_ms(5).receive(burst);
    std::string got;
    h.run([&] {
        serial_open();
        while (!serial_available()) pc::dos_input_status();
        // The first byte moves on into the shift register and the second fills the holding
        // register, which is why the third has to wait.
        serial_send('a');
        serial_send('b');
        serial_send('c'); // waits a frame for THR empty
        while (got.size() < burst.size()) {
            if (serial_available()) got += char(serial_read());
            // The key poll gives the machine a request on each pass, as the program's own loop
            // does.
            pc::dos_input_status();
        }
    });
    EXPECT_EQ(h.sent(), "abc");
    EXPECT_EQ(got.size(), burst.size());
    EXPECT_TRUE(got == burst);
}

TEST_F(SerialRing, AFullRingLeavesTheByteInTheUart) {
    settings = Settings{};
    Headless h;
    h.wait_ms(5).receive(bytes_pattern(1005)).wait_ms(100).key(pc::keystroke::of('x'));
    int16_t head = 0;
    size_t waiting = 0;
    h.run([&] {
        serial_open();
        while (!pc::dos_input_status()) {
        }
        head = rx_head;
        // Counts the bytes the UART has not yet taken: 1005 sent, less 999 in the ring and one in
        // the UART, leaves 5.
        waiting = h.line(1)->waiting();
    });
    EXPECT_EQ(head, 999);   // the ring stopped one short of catching its tail
    EXPECT_EQ(waiting, 5u); // one byte in the UART, five still on the line
}

} // namespace
