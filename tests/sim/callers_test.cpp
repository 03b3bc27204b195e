// Several callers at once, and callers that misbehave: the board keeps serving the others.
#include "sim_harness.h"

#include "sim/caller.h"
#include "sim/rng.h"
#include "sim/universe.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <poll.h>
#include <string>
#include <string_view>
#include <sys/socket.h>

using namespace simtest;

TEST(Callers, TwoCallersPlayTheirOwnGamesAtOnce) {
    const sim::Universe universe = sim::generate_universe(4, 1000);
    SimServer sim({"--seed", "4"});
    TestCaller first(sim.port()), second(sim.port());
    enter_game(first);
    enter_game(second);
    const int away = universe.warps(1)[0];
    first.send("M" + std::to_string(away) + "\r");
    second.send("D");
    EXPECT_NE(first.read_until("ZN2 Command? ").find("Sector  : " + std::to_string(away) + " in "),
              std::string::npos);
    EXPECT_NE(second.read_until("ZN2 Command? ").find("Sector  : 1 in "), std::string::npos);
    second.send("QY");
    first.send("D");
    EXPECT_NE(second.read_until("Your choice? ").find("Returning to"), std::string::npos);
    EXPECT_NE(first.read_until("ZN2 Command? ").find("Sector  : " + std::to_string(away) + " in "),
              std::string::npos);
}

// The callers' games read one universe until a trade: then the trader's game has a stock of its
// own, and neither the other caller's game nor the board's universe sees the change.
TEST(Callers, ATradeChangesTheTradersPortStockOnly) {
    const sim::Universe universe = sim::generate_universe(21, 1000);
    const int stock = universe.sector(1).port.amount[0];
    sim::Caller trader(universe, 21, false), other(universe, 21, false);
    auto type = [](sim::Caller& caller, std::string_view keys) {
        for (const char key : keys) caller.receive(static_cast<unsigned char>(key));
        return caller.take_output();
    };
    const std::string enter = "Z \r"; // the door, its two pauses
    type(trader, enter);
    type(other, enter);
    // The port's ore in its commerce report, as the caller's game sees it.
    auto ore_on_sale = [&](sim::Caller& caller) {
        const std::string row = line_starting(type(caller, "P\r"), " Ore ");
        return std::stoi(row.substr(row.find("Selling") + 7));
    };
    // Buy the offered ore at sector 1, at the port's price.
    type(trader, "P\r\r\r");
    EXPECT_EQ(ore_on_sale(trader), stock - 20);
    EXPECT_EQ(ore_on_sale(other), stock);
    EXPECT_EQ(universe.sector(1).port.amount[0], stock);
}

// A game that trades at a second port keeps the first port's stock as its trade left it, and
// reports both; the other caller's game still sees the board's stocks.
TEST(Callers, ATradersGameKeepsTheStockOfEveryPortItTradedAt) {
    const sim::Universe universe = sim::generate_universe(21, 1000);
    int buyer = 0;
    for (const int w : universe.warps(1)) {
        const sim::Port& port = universe.sector(w).port;
        if (buyer == 0 && port.port_class > 0 && port.buying[0]) buyer = w;
    }
    ASSERT_NE(buyer, 0);
    const sim::Port& home = universe.sector(1).port;
    const sim::Port& market = universe.sector(buyer).port;
    sim::Caller trader(universe, 21, false), other(universe, 21, false);
    auto type = [](sim::Caller& caller, std::string_view keys) {
        for (const char key : keys) caller.receive(static_cast<unsigned char>(key));
        return caller.take_output();
    };
    type(trader, "Z \r");
    type(other, "Z \r");
    // Buy 20 ore at sector 1 and sell 15 of them next door, each at the port's price; then
    // decline what the buyer sells.
    type(trader, "P\r\r\r");
    std::string decline;
    for (std::size_t c = 0; c < sim::commodity_count; ++c)
        if (!market.buying[c] && market.amount[c] > 0) decline += "0\r";
    type(trader, "M" + std::to_string(buyer) + "\rP\r15\r\r" + decline);
    type(trader, "M1\r");
    // The ore of sector 1 from its commerce report on docking (then nothing bought), and of the
    // buyer from the computer's port report (its first visit always works).
    auto ore_at_home = [&](sim::Caller& caller) {
        const std::string row = line_starting(type(caller, "P\r"), " Ore ");
        type(caller, "0\r0\r0\r");
        return std::stoi(row.substr(row.find("Selling") + 7));
    };
    auto ore_at_buyer = [&](sim::Caller& caller) {
        const std::string report = type(caller, "CP" + std::to_string(buyer) + "\rX");
        const std::string row = line_starting(report, "Ore.......");
        return std::stoi(row.substr(row.find("Buying") + 6));
    };
    EXPECT_EQ(ore_at_home(trader), home.amount[0] - 20);
    EXPECT_EQ(ore_at_buyer(trader), market.amount[0] - 15);
    EXPECT_EQ(ore_at_home(other), home.amount[0]);
    EXPECT_EQ(ore_at_buyer(other), market.amount[0]);
}

TEST(Callers, GarbageAndDroppedCallersLeaveTheBoardServing) {
    SimServer sim({"--seed", "9"});
    {
        // Seeded random bytes, telnet commands and an unfinished subnegotiation among them.
        TestCaller noisy(sim.port());
        sim::Rng rng(77);
        std::string garbage;
        // No G or g, so the noise stays on the line and roams the game instead of logging off.
        while (garbage.size() < 200000) {
            const char byte = static_cast<char>(rng.below(256));
            if (byte != 'G' && byte != 'g') garbage += byte;
        }
        garbage += "\xff\xfd\x18\xff\xfb\x1f\xff\xfa\x18";
        // Sent while reading what comes back, so neither side waits on the other.
        std::size_t at = 0;
        while (at < garbage.size()) {
            pollfd line{noisy.fd(), POLLIN | POLLOUT, 0};
            ASSERT_GT(::poll(&line, 1, 5000), 0) << "the board stopped talking";
            if (line.revents & POLLIN) noisy.read_for(0);
            if ((line.revents & POLLOUT) == 0) continue;
            const ssize_t sent = ::send(noisy.fd(), garbage.data() + at,
                                        std::min<std::size_t>(4096, garbage.size() - at),
                                        MSG_NOSIGNAL | MSG_DONTWAIT);
            ASSERT_TRUE(sent > 0 || errno == EAGAIN) << "the board hung up";
            if (sent > 0) at += static_cast<std::size_t>(sent);
        }
        noisy.read_for(300);
        EXPECT_NE(noisy.transcript().find("ZN2 Command? "), std::string::npos)
            << "reached the game";
        noisy.drop();
    }
    {
        // Drops in the middle of a question, with a reset.
        TestCaller dropping(sim.port());
        enter_game(dropping);
        dropping.send("M 4");
        dropping.read_until("4");
        dropping.drop();
    }
    {
        // Goes away without a word while the board is still talking.
        TestCaller silent(sim.port());
    }
    TestCaller caller(sim.port());
    enter_game(caller);
    caller.send("D");
    EXPECT_NE(caller.read_until("ZN2 Command? ").find("Sector  : 1 in "), std::string::npos);
    EXPECT_TRUE(sim.stop_and_check_alive());
}

TEST(Callers, ACallerWhoNeverReadsIsHeldBackWhileOthersAreServed) {
    SimServer sim({"--sectors", "20"});
    TestCaller flood(sim.port());
    enter_game(flood);
    // Every '?' makes a screenful; the board stops taking more once its backlog is full.
    const std::string chunk(65536, '?');
    std::size_t sent_bytes = 0;
    bool held_back = false;
    while (sent_bytes < 256u * 1024 * 1024) {
        const ssize_t sent =
            ::send(flood.fd(), chunk.data(), chunk.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent > 0) {
            sent_bytes += static_cast<std::size_t>(sent);
            continue;
        }
        pollfd writable{flood.fd(), POLLOUT, 0};
        if (::poll(&writable, 1, 1000) == 0) {
            held_back = true;
            break;
        }
    }
    EXPECT_TRUE(held_back) << "the board read " << sent_bytes << " bytes without pause";

    TestCaller other(sim.port());
    enter_game(other);
    other.send("D");
    EXPECT_NE(other.read_until("ZN2 Command? ").find("Sector  : 1 in "), std::string::npos);
    flood.drop();
    EXPECT_TRUE(sim.stop_and_check_alive());
}
