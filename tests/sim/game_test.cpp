// The door game over a loopback socket: the texts the terminal program reads, movement,
// the computer and trading, checked against the universe generated from the same seed.
#include "sim_harness.h"

#include "sim/game.h"
#include "sim/universe.h"

#include <gtest/gtest.h>

using namespace simtest;

namespace {

// Builds the list as the warps line prints it: {2, 7} gives "2, 7", and an empty list gives "".
std::string joined(const std::vector<int>& numbers) {
    std::string text;
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        if (i) text += ", ";
        text += std::to_string(numbers[i]);
    }
    return text;
}

// A seed whose computer works on the first `visits` visits.
std::uint64_t seed_with_working_computer(int visits) {
    // The search has no upper bound: it ends at the first seed for which visits 1 to `visits` all
    // work. Visits count from 1.
    for (std::uint64_t seed = 1;; ++seed) {
        bool works = true;
        for (int entry = 1; entry <= visits; ++entry)
            works &= !sim::computer_malfunctions(seed, entry);
        if (works) return seed;
    }
}

// The sector display's lines, as the universe says they must read.
void expect_display(const std::string& text, const sim::Universe& universe, int number) {
    // line_starting returns "" for a line that is absent, so a missing line fails its comparison.
    // The order checks look for CR LF before each word, so `text` must hold something ahead of the
    // display.
    const sim::Sector& sector = universe.sector(number);
    EXPECT_EQ(line_starting(text, "Sector "),
              "Sector  : " + std::to_string(number) + " in " + sector.region + ".");
    const std::string port = line_starting(text, "Port ");
    // A negative class means no port. Class 0 is a port like the others here, so the test is not
    // "less than 1".
    if (sector.port.port_class < 0) {
        EXPECT_EQ(port, "Port   None");
    } else {
        EXPECT_TRUE(port.starts_with("Port   : " + sector.port.name + ", class " +
                                     std::to_string(sector.port.port_class) + " ("))
            << port;
    }
    EXPECT_EQ(line_starting(text, "Warps lead to "),
              "Warps lead to " + joined(universe.warps(number)));
    // The display comes in this order: sector, port, the rest, warps.
    EXPECT_LT(text.find("\r\nSector "), text.find("\r\nPort "));
    EXPECT_LT(text.find("\r\nPort "), text.find("\r\nWarps lead to "));
}

} // namespace

TEST(Game, DisplaysAndMovesFollowTheWarps) {
    // The server below gets the seed but no sector count, so this 1000 must equal its default or
    // the two universes differ.
    const sim::Universe universe = sim::generate_universe(11, 1000);
    SimServer sim({"--seed", "11"});
    TestCaller caller(sim.port());
    expect_display(enter_game(caller), universe, 1);

    caller.send("d");
    const std::string shown = caller.read_until("ZN2 Command? ");
    // The command was sent in lower case and is echoed in upper case.
    EXPECT_TRUE(shown.starts_with("D\r\n\r\nSector  : 1 in The Core.\r\n")) << shown;
    EXPECT_TRUE(shown.ends_with("\r\n\r\nZN2 Command? "));
    expect_display(shown, universe, 1);

    // A walk through neighbours, the move typed ahead in one piece ("M 472\r").
    int here = 1;
    bool saw_port_class = false, saw_no_port = false;
    for (int step = 0; step < 8; ++step) {
        const std::vector<int> warps = universe.warps(here);
        // The step number picks a different exit as the walk goes on: step 5 in a sector with 3
        // warps takes index 2. The sector must have at least one warp, or the remainder would
        // divide by zero.
        const int next = warps[static_cast<std::size_t>(step) % warps.size()];
        caller.send("M " + std::to_string(next) + "\r");
        const std::string moved = caller.read_until("ZN2 Command? ");
        EXPECT_TRUE(moved.starts_with("M\r\nTo which sector? " + std::to_string(next) + "\r\n"))
            << moved;
        expect_display(moved, universe, next);
        here = next;
        saw_port_class |= universe.sector(here).port.port_class > 0;
        saw_no_port |= universe.sector(here).port.port_class < 0;
    }
    // Guards the test itself: with a seed whose walk met just one kind of sector, one branch of
    // expect_display would go unchecked during the moves.
    EXPECT_TRUE(saw_port_class && saw_no_port) << "the walk should meet both kinds of sector";

    // Not adjacent, not a sector, no answer: no move. Key by key this time.
    int far = 2;
    while (far == here || universe.adjacent(here, far)) ++far;
    // With 1000 sectors, 0 and 5000 lie outside the range on either side.
    for (const std::string& target : {std::to_string(far), std::string("0"), std::string("5000")}) {
        // Each key goes out in its own send. The two blanks after M come before the digits and
        // must not end the number.
        for (const char key : "M  " + target + "\r") caller.send(std::string(1, key));
        const std::string refused = caller.read_until("ZN2 Command? ");
        EXPECT_NE(refused.find(target + "\r\nYou can't get there from here!\r\n"),
                  std::string::npos)
            << refused;
        // A refusal must not show a sector display, which would suggest that the ship had moved.
        EXPECT_EQ(line_starting(refused, "Sector "), "");
    }
    // A bare CR is an empty answer: it returns to the command prompt without the refusal text.
    caller.send("M\r");
    EXPECT_EQ(caller.read_until("ZN2 Command? "), "M\r\nTo which sector? \r\n\r\nZN2 Command? ");
    caller.send("D");
    expect_display(caller.read_until("ZN2 Command? "), universe, here);
    // The 13 characters cut off are the closing "ZN2 Command? ", so the checked text ends with the
    // line end before it.
    EXPECT_TRUE(line_ends_are_crlf(caller.transcript().substr(0, caller.transcript().size() - 13)));
}

TEST(Game, ComputerAnswersTypeAheadPortReportsAndScans) {
    // This test enters the computer twice, first with the typed-ahead line and then with "c", so
    // both visits must work.
    const std::uint64_t seed = seed_with_working_computer(2);
    const sim::Universe universe = sim::generate_universe(seed, 1000);
    SimServer sim({"--seed", std::to_string(seed)});
    TestCaller caller(sim.port());
    enter_game(caller);

    // What the terminal program sends on seeing the first sector.
    caller.send("C P 1 X\r");
    const std::string greeting = caller.read_until("ZN2 Command? ");
    // One line answers four questions in turn: C opens the computer, P asks for a report, the
    // blank after 1 ends the number, and X leaves. The CR is then left over for the command
    // prompt, which must pass over it.
    EXPECT_EQ(greeting, "C\r\n<Computer activated>\r\n\r\nComputer Operation? P\r\n"
                        "What sector number is the port in? 1\r\n\r\n"
                        "Commerce report for Zentarium Prime, sector 1:\r\n"
                        "Cargo of every kind for sale, at the harbour's own prices.\r\n\r\n"
                        "Computer Operation? X\r\n<Computer deactivated>\r\n\r\nZN2 Command? ");
    EXPECT_EQ(caller.read_for(200), "") << "the CR after X asks nothing";

    caller.send("c");
    caller.read_until("Computer Operation? ");
    // A trading port's report, a sector without a port, and no sector at all.
    int trading = 2, empty = 2;
    while (universe.sector(trading).port.port_class < 1) ++trading;
    while (universe.sector(empty).port.port_class >= 0) ++empty;
    // As a terminal program asks: the key and CR, then the number once the question shows.
    caller.send("p\r");
    // The CR sent along with p reaches the number question first. It has to be skipped there, not
    // taken as an empty answer, or the number sent next would go to the wrong question.
    std::string report = caller.read_until("What sector number is the port in? ");
    caller.send(std::to_string(trading) + "\r");
    report += caller.read_until("Computer Operation? ");
    const sim::Port& port = universe.sector(trading).port;
    std::string expected = "P\r\nWhat sector number is the port in? " + std::to_string(trading) +
                           "\r\n\r\nCommerce report for " + port.name + ", sector " +
                           std::to_string(trading) + ":\r\n";
    // The labels are padded with dots to 10 characters, and their order must match the indexes of
    // `buying` and `amount`.
    const char* labels[] = {"Ore.......", "Organics..", "Equipment."};
    for (std::size_t c = 0; c < 3; ++c) {
        expected += std::string(labels[c]) + (port.buying[c] ? " Buying " : " Selling ") +
                    std::to_string(port.amount[c]) + "\r\n";
    }
    EXPECT_EQ(report, expected + "\r\nComputer Operation? ");
    // A sector without a port, and the numbers just outside 1 to 1000, must get the same answer.
    // Here the digits follow P directly, without a blank.
    for (const std::string& number :
         {std::to_string(empty), std::string("0"), std::string("1001")}) {
        caller.send("P" + number + "\r");
        EXPECT_EQ(line_starting(caller.read_until("Computer Operation? "), "I "),
                  "I have no information about that port.");
    }

    // A scan of a neighbour, with the lines a terminal program may hide, and one it refuses.
    const int neighbour = universe.warps(1)[1];
    caller.send("S\r");
    std::string scan = caller.read_until("Scan which sector? ");
    caller.send(std::to_string(neighbour) + "\r");
    scan += caller.read_until("Computer Operation? ");
    const std::vector<std::string> lines = lines_of(scan);
    ASSERT_GE(lines.size(), 12u) << scan;
    EXPECT_EQ(lines[0], "S");
    EXPECT_EQ(lines[1], "Scan which sector? " + std::to_string(neighbour));
    EXPECT_EQ(lines[2], "");
    EXPECT_TRUE(lines[3].starts_with("Sector  : " + std::to_string(neighbour) + " in "))
        << lines[3];
    EXPECT_EQ(lines[4], sim::port_line(universe.sector(neighbour).port));
    EXPECT_EQ(lines[6], "Other Ships");
    EXPECT_EQ(lines[9], "Fighters defending sector");
    // Compares two truth values, so the check holds for either kind of neighbour: "   None" must
    // appear exactly when the sector has no fighters.
    EXPECT_EQ(lines[10] == "   None", universe.sector(neighbour).fighters == 0);
    EXPECT_EQ(lines[12], "Warps lead to " + joined(universe.warps(neighbour)));
    int far = 2;
    while (universe.adjacent(1, far)) ++far;
    caller.send("S " + std::to_string(far) + "\r");
    // line_starting gives "" when no line begins with "You ", so a size above 4 proves both that
    // the line is there and that it says something more.
    EXPECT_TRUE(line_starting(caller.read_until("Computer Operation? "), "You ").size() > 4);
    caller.send("X");
    caller.read_until("ZN2 Command? ");
}

TEST(Game, ComputerMalfunctionsOnTheVisitsTheSeedChooses) {
    const std::uint64_t seed = 3;
    // The search starts at visit 2 and the loop below expects the visits before `broken` to work,
    // so a new seed must also have a working visit 1.
    int broken = 2;
    while (!sim::computer_malfunctions(seed, broken)) ++broken;
    // Keeps the number of visits made over the socket below 100, whatever seed is chosen.
    ASSERT_LT(broken, 100);
    // A small universe will do, because the malfunctions are worked out from the seed and the
    // visit number alone.
    SimServer sim({"--seed", std::to_string(seed), "--sectors", "50"});
    TestCaller caller(sim.port());
    enter_game(caller);
    for (int visit = 1; visit < broken; ++visit) {
        // X is typed ahead. Had the computer failed, no "Computer Operation? " would come before
        // it and the search would fail.
        caller.send("CX");
        EXPECT_NE(caller.read_until("ZN2 Command? ").find("Computer Operation? X"),
                  std::string::npos);
    }
    caller.send("C");
    EXPECT_EQ(caller.read_until("ZN2 Command? "),
              "C\r\n** I'm Sorry, my computer banks have malfunctioned **\r\n\r\nZN2 Command? ");
    caller.send("C");
    // A failed visit counts as a visit too, so the next one is number broken + 1. The seed decides
    // which prompt follows, and waiting for the other one would time out.
    const std::string next = caller.read_until(
        sim::computer_malfunctions(seed, broken + 1) ? "ZN2 Command? " : "Computer Operation? ");
    EXPECT_TRUE(next.starts_with("C\r\n"));
}

TEST(Game, TradeBuysHereSellsNextDoorForARealProfit) {
    const sim::Universe universe = sim::generate_universe(21, 1000);
    SimServer sim({"--seed", "21"});
    TestCaller caller(sim.port());
    enter_game(caller);

    // Buy 20 ore at sector 1, offering one credit below the port's limit, then the limit.
    const sim::Port& home = universe.sector(1).port;
    // Prices are in tenths of a credit: 20 holds at 37 come to (740 + 5) / 10 = 74, where the 5
    // rounds to the nearest credit.
    const int asked = (home.unit_price_tenths[0] * 20 + 5) / 10;
    // Rounded up, so that the limit never falls below the margin: 74 with a margin of 10 percent
    // gives (6660 + 99) / 100 = 67.
    const int lowest = (asked * (100 - home.margin_percent) + 99) / 100;
    caller.send("P");
    EXPECT_NE(caller.read_until("Enter your choice [T] ? ").find("Docking at Zentarium Prime."),
              std::string::npos);
    // A bare CR takes the default shown in brackets, here T for trade.
    caller.send("\r");
    const std::string opening =
        caller.read_until("\"How many holds of Ore do you want to buy [20]? ");
    EXPECT_NE(opening.find("\r\n\"We are selling up to " + std::to_string(home.amount[0]) +
                           ".  You have 0 in your holds.\"\r\n"),
              std::string::npos)
        << opening;
    caller.send("\r");
    EXPECT_EQ(caller.read_until("\"Your Offer?\" "), "\r\n\r\n\"We'll sell them for " +
                                                         std::to_string(asked) +
                                                         " credits.\"\r\n\"Your Offer?\" ");
    caller.send(std::to_string(lowest - 1) + "\r");
    // The port comes halfway down to its limit. The difference is negative and division drops the
    // fraction, so 74 and 67 give 74 - 3 = 71.
    const int countered = asked + (lowest - asked) / 2;
    EXPECT_EQ(caller.read_until("\"Your Offer?\" "),
              std::to_string(lowest - 1) + "\r\n\"We'll sell them for " +
                  std::to_string(countered) + " credits.\"\r\n\"Your Offer?\" ");
    caller.send(std::to_string(lowest) + "\r");
    const std::string bought = caller.read_until("ZN2 Command? ");
    EXPECT_NE(bought.find(std::to_string(lowest) + "\r\n\"We'll take them!\" \r\n"),
              std::string::npos)
        << bought;
    // The caller starts with 5000 credits and 20 holds. With the holds full, the port goes back to
    // the command prompt without offering its other goods.
    EXPECT_NE(bought.find("You have " + std::to_string(5000 - lowest) +
                          " credits and 0 empty cargo holds."),
              std::string::npos);

    // Sell them next door, holding out for more until the port's final offer.
    int buyer = 0;
    // Keeps the first neighbour whose port buys ore; 0 can mean "none found" because it is no
    // sector number.
    for (const int w : universe.warps(1)) {
        if (buyer == 0 && universe.sector(w).port.port_class > 0 &&
            universe.sector(w).port.buying[0])
            buyer = w;
    }
    // An assertion that stops the test, as the lines below look up the buyer's sector.
    ASSERT_NE(buyer, 0);
    const sim::Port& market = universe.sector(buyer).port;
    const int offered = (market.unit_price_tenths[0] * 20 + 5) / 10;
    // Rounded down, the reverse of the buying limit. An offer of 94 with a margin of 10 percent
    // gives 10340 / 100 = 103, then raised is 94 + 4 = 98 and the final offer 98 + 2 = 100.
    const int highest = offered * (100 + market.margin_percent) / 100;
    const int raised = offered + (highest - offered) / 2;
    const int final_offer = raised + (highest - raised) / 2;
    // Typed ahead: the CR after the number ends the move, and the CR after P takes the default of
    // trading.
    caller.send("M" + std::to_string(buyer) + "\rP\r");
    const std::string selling =
        caller.read_until("\"How many holds of Ore do you want to sell [20]? ");
    EXPECT_NE(selling.find("\"We are buying up to " + std::to_string(market.amount[0]) +
                           ".  You have 20 in your holds.\""),
              std::string::npos);
    caller.send("20\r");
    EXPECT_NE(caller.read_until("\"Your Offer?\" ")
                  .find("\"We'll buy them for " + std::to_string(offered) + " credits.\""),
              std::string::npos);
    // Asking 500 above the limit cannot be accepted, so the port has to raise its own price
    // instead.
    caller.send(std::to_string(highest + 500) + "\r");
    EXPECT_NE(caller.read_until("\"Your Offer?\" ")
                  .find("\"We'll buy them for " + std::to_string(raised) + " credits.\""),
              std::string::npos);
    caller.send(std::to_string(highest + 500) + "\r");
    EXPECT_NE(caller.read_until("\"Your Offer?\" ")
                  .find("\"Our final offer is " + std::to_string(final_offer) + " credits.\""),
              std::string::npos);
    caller.send(std::to_string(final_offer) + "\r");
    // Stops at the end of the sale, not at the command prompt, because the port may still ask
    // about goods it sells.
    EXPECT_NE(
        caller.read_until("\"We'll take them!\" \r\n").find(std::to_string(final_offer) + "\r\n"),
        std::string::npos);
    // The port then offers what it sells; the caller declines.
    for (std::size_t c = 0; c < 3; ++c) {
        // No question comes for goods the port buys, as the holds are now empty, nor for goods it
        // has none of. Waiting for one would time out.
        if (market.buying[c] || market.amount[c] == 0) continue;
        caller.read_until("do you want to buy [");
        caller.send("0\r");
    }
    const int credits = 5000 - lowest + final_offer;
    EXPECT_NE(
        caller.read_until("ZN2 Command? ")
            .find("You have " + std::to_string(credits) + " credits and 20 empty cargo holds."),
        std::string::npos);
    // Depends on the seed's prices, so a new seed must still have a buyer that pays more than
    // sector 1's limit.
    EXPECT_GT(final_offer, lowest) << "carrying ore to a buyer pays";
    caller.send("I");
    const std::string ship = caller.read_until("ZN2 Command? ");
    EXPECT_EQ(line_starting(ship, "Credits "), "Credits : " + std::to_string(credits));
    EXPECT_EQ(line_starting(ship, "Cargo "), "Cargo   : Ore 0, Organics 0, Equipment 0");
}

TEST(Game, PortRefusesAfterItsFinalOfferAndChecksQuantities) {
    SimServer sim({"--seed", "21"});
    TestCaller caller(sim.port());
    enter_game(caller);
    // The first CR takes the default of trading and the second the default of 20 holds.
    caller.send("P\r\r");
    caller.read_until("\"Your Offer?\" ");
    caller.send("1\r");
    caller.read_until("\"Your Offer?\" ");
    // The first offer of 1 brings a counter-offer, the second the final offer, and the third ends
    // the ore trade and moves on to Organics.
    caller.send("1\r");
    EXPECT_NE(caller.read_until("\"Your Offer?\" ").find("\"Our final offer is "),
              std::string::npos);
    caller.send("1\r");
    EXPECT_NE(caller.read_until("\"How many holds of Organics do you want to buy [20]? ")
                  .find("1\r\n\"You are wasting my time.  Good day!\"\r\n"),
              std::string::npos);
    // One more than the holds can take: the port must explain and ask again, not cut the number
    // down to 20.
    caller.send("21\r");
    EXPECT_EQ(caller.read_until("[20]? "),
              "21\r\nYou can trade at most 20 holds of that here.\r\n\"How many holds of Organics "
              "do you want to buy [20]? ");
    caller.send("0\r");
    caller.read_until("\"How many holds of Equipment do you want to buy [");
    // A blank ends the number as a CR does.
    caller.send("0 ");
    // Unchanged credits and holds show that neither the failed haggling nor the zero quantities
    // cost anything.
    EXPECT_NE(
        caller.read_until("ZN2 Command? ").find("You have 5000 credits and 20 empty cargo holds."),
        std::string::npos);
}
