// The TCP link against a far end that takes nothing: after the dead line the connection ends.
#include "platform/lines/tcp_link.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "tests/platform/lines/modem_rig.h"

using namespace serial_test;

namespace {

// The far end accepts the call and never reads: once the kernel's buffers are full, what waits
// to go stays where it is, and after the dead line (a short one here) the link is closed, which
// the modem reports as NO CARRIER.
TEST(TcpLink, AFarEndThatTakesNothingIsADeadLine) {
    LoopbackListener server;
    pc::TcpLink link(300);
    link.start("127.0.0.1", server.port());
    ASSERT_TRUE(server.accept_call());
    const std::string chunk(1 << 16, 'x');
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (link.state() != pc::TcpLink::State::closed && std::chrono::steady_clock::now() < end) {
        if (link.open() && link.queued_output() < chunk.size())
            link.send(reinterpret_cast<const uint8_t*>(chunk.data()), chunk.size());
        link.service();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(link.state(), pc::TcpLink::State::closed);
    EXPECT_NE(link.failure(), "");
}

} // namespace
