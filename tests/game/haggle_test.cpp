// The haggling assistant as dialogues with a port: the lines the game sends, then the port's
// figure, the counter-offer and the profit line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game_fixture.h"
#include "tests/support/program_at_start.h"

namespace {

using namespace game_test;

// Which side the port takes sets the direction of the haggling: when it buys, the player sells and
// the counter-offer goes above the port's price; when it sells, the counter-offer goes below.
const std::string port_buys = "\"We are buying up to 1000.  You have 50 in your holds.\"\r\n";
const std::string port_sells = "\"We are selling up to 300.  You have 0 in your holds.\"\r\n";
// The goods named in the question set the margin: one twentieth for ore and organics, one tenth
// for equipment. The number of holds has no part in the expected figures.
const std::string ore = "\"How many holds of Ore do you want to trade [50]?\" 50\r\n";
const std::string organics = "\"How many holds of Organics do you want to trade [20]?\" 20\r\n";
const std::string equipment = "\"How many holds of Equipment do you want to trade [20]?\" 20\r\n";

// The figure is a long long so that a test can quote prices beyond 31 bits, such as 4294967296.
std::string price(long long figure) {
    return "\"We'll pay " + std::to_string(figure) + " credits.\"\r\n";
}
std::string final_price(long long figure) {
    return "\"Our final offer is " + std::to_string(figure) + " credits.\"\r\n";
}
// The answer stands on the same line as the prompt, as an echoed reply does, and is read from
// there when the line ends. An empty answer is allowed.
std::string offer(const std::string& answer) {
    return "\"Your Offer?\" " + answer + "\r\n";
}
// This begins with the same word as a price line but must leave the figures alone. A line such as
// "We'll think about it." is taken as a price without digits and sets both figures to 0.
const std::string accepted = "\"We'll take them!\" \r\n";
// Makes the game-mode loop return, so that the capture file can be closed and read.
const std::string end_of_visit = "Returning to the menu\r";

// Plays the dialogue through game mode, with capture on; gives what the window was given.
std::string play(pc::Headless& h, const std::string& dialogue, bool bargain) {
    settings.bargain = bargain ? -1 : 0;
    // Capture is switched on before the dialogue arrives, so the file holds it from its first
    // line.
    h.key(ks::f(1)).wait_ms(500).receive(dialogue + end_of_visit);
    run_online(h, [] {
        game_mode_loop();
        close_save_file();
    });
    return h.read_file("zn.sav");
}

using Haggle = test_support::ProgramAtStart;

TEST_F(Haggle, CounterOffersFollowThePortsPrices) {
    // A first price of 600 gives 600 x 21 / 20 = 630 when the port buys ore, and 600 x 19 / 20 =
    // 570 when it sells. A further price gives the middle between it and the last counter-offer,
    // rounded down: (630 + 611) / 2 = 620. Without bargaining the first counter-offer equals the
    // price, so 800 and then 820 give 810. At 2147483647 the multiplication goes beyond 31 bits
    // although the result, 2040109464, fits.
    struct Case {
        const char* what;
        bool bargain;
        std::string dialogue;
        int32_t port_offer;
        int32_t counter_offer;
    } cases[] = {
        {"selling ore", true, port_buys + ore + price(600), 600, 630},
        {"selling organics", true, port_buys + organics + price(600), 600, 630},
        {"selling equipment", true, port_buys + equipment + price(600), 600, 660},
        {"buying organics", true, port_sells + organics + price(600), 600, 570},
        {"buying equipment", true, port_sells + equipment + price(600), 600, 540},
        {"39 x 21 / 20 truncated", true, port_buys + ore + price(39), 39, 40},
        {"half-way", true, port_buys + ore + price(600) + final_price(611), 611, 620},
        {"no bargain", false, port_buys + ore + price(800), 800, 800},
        {"no bargain, half-way", false, port_buys + ore + price(800) + final_price(820), 820, 810},
        {"ore after equipment", true, port_buys + equipment + ore + price(600), 600, 630},
        {"equipment after ore", true, port_sells + ore + equipment + price(600), 600, 540},
        {"accepted is no price", true, port_buys + ore + price(600) + accepted, 600, 630},
        {"price without digits", true, port_buys + ore + "\"We'll think about it.\"\r\n", 0, 0},
        {"a new trade starts afresh", true,
         port_buys + ore + price(600) + final_price(611) + port_sells + ore + price(600), 600, 570},
        {"highest 16-bit price", true, port_buys + ore + price(32767), 32767, 34405},
        {"above 16 bits", true, port_buys + ore + price(40000), 40000, 42000},
        {"above 16 bits, half-way", true, port_buys + ore + price(40000) + final_price(41000),
         41000, 41500},
        {"highest 31-bit price", true, port_sells + ore + price(2147483647), 2147483647,
         2040109464},
    };
    // The trade figures are globals that outlive a session. Without the reset, a case could start
    // from the counter-offer of the one before it.
    for (const Case& c : cases) {
        reset_program_state();
        Session h;
        play(h, c.dialogue, c.bargain);
        EXPECT_EQ(trade_state.port_offer, c.port_offer) << c.what;
        EXPECT_EQ(trade_state.counter_offer, c.counter_offer) << c.what;
        // Every dialogue in the table holds at least one price line, and even one without digits
        // uses up the first offer.
        EXPECT_EQ(trade_state.first_offer_pending, 0) << c.what;
    }
}

TEST_F(Haggle, ProfitPairsTheLatestSaleWithTheLatestPurchase) {
    // Profit is the sale less the purchase: 600 - 450 = 150, and 450 - 600 = -150 when the deal
    // loses money. An empty answer counts as a price of 0, so the third case shows the full 600.
    struct Case {
        std::string dialogue;
        std::string profit_line;
    } cases[] = {
        {port_buys + ore + price(600) + offer("600") + port_sells + ore + price(450) +
             offer("450") + accepted,
         "\r\n[ Profit = $ 150 ]\n"},
        {port_buys + offer("450") + port_sells + offer("600") + accepted,
         "\r\n[ Profit = $ -150 ]\n"},
        {port_buys + offer("600") + port_sells + offer("") + accepted, "\r\n[ Profit = $ 600 ]\n"},
    };
    for (const Case& c : cases) {
        reset_program_state();
        Session h;
        std::string shown = play(h, c.dialogue, true);
        // The line end is cut from the acceptance because the expected profit line begins with its
        // own. The match thus also proves that the profit follows directly on the acceptance.
        EXPECT_NE(shown.find(accepted.substr(0, accepted.size() - 2) + c.profit_line),
                  std::string::npos)
            << c.profit_line;
    }
}

// A click at the offer prompt answers with a figure the port can take, or rings the bell and sends
// nothing: a figure beyond 31 bits, or an offer of 0 or less, is no answer.
TEST_F(Haggle, ClicksAtTheOfferPromptSendOnlyFiguresThatFit) {
    namespace button = pc::mouse_button;
    // Left sends the port's figure and right the counter-offer, and each is judged by itself: at
    // 2147483647 the price can be sent when the port sells, but 21 / 20 of it is too large when
    // the port buys. At a price of 1 the counter-offer is 1 x 19 / 20, truncated to 0, which is no
    // answer, while the 1 itself is.
    struct Case {
        const char* what;
        std::string dialogue;
        uint16_t button;
        std::string sent;
    } cases[] = {
        {"40000, the port's figure", port_buys + ore + price(40000), button::left, "40000\r"},
        {"40000, the counter-offer", port_buys + ore + price(40000), button::right, "42000\r"},
        {"the largest 31-bit figure", port_sells + ore + price(2147483647), button::left,
         "2147483647\r"},
        {"its counter-offer", port_sells + ore + price(2147483647), button::right, "2040109464\r"},
        {"a counter-offer beyond 31 bits", port_buys + ore + price(2147483647), button::right, ""},
        {"2^32, the port's figure", port_sells + ore + price(4294967296), button::left, ""},
        {"2^32, the counter-offer", port_sells + ore + price(4294967296), button::right, ""},
        {"a further price beyond 31 bits", port_sells + ore + price(600) + final_price(1LL << 40),
         button::right, ""},
        {"a price without digits", port_buys + ore + "\"We'll think about it.\"\r\n", button::left,
         ""},
        {"a counter-offer of 0 to a price of 1", port_sells + ore + price(1), button::right, ""},
        {"the price of 1 itself", port_sells + ore + price(1), button::left, "1\r"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reset_program_state();
        settings.bargain = -1;
        Session h;
        // The prompt is left without a line end, so it is still the current line when the click
        // comes. That is why play, which sends the dialogue in one go, is not used here.
        h.receive(c.dialogue + "\"Your Offer?\" ").wait_ms(200).click(10, 10, c.button);
        h.wait_ms(200).receive("\r\n" + end_of_visit);
        run_online(h, [] { game_mode_loop(); });
        EXPECT_EQ(h.sent(), c.sent);
        // A refused click must be heard exactly once, and a click that sends a figure must stay
        // silent.
        EXPECT_EQ(h.bells(), c.sent.empty() ? 1 : 0);
    }
}

// Both prices and their difference of 60000 lie above the signed 16-bit range, so a narrow step
// anywhere from reading to printing would change the figure shown.
TEST_F(Haggle, ProfitOfFiguresAboveSixteenBits) {
    Session h;
    std::string shown =
        play(h, port_buys + offer("100000") + port_sells + offer("40000") + accepted, true);
    EXPECT_NE(shown.find("[ Profit = $ 60000 ]"), std::string::npos) << shown;

    // A price that does not fit is no figure to pair: the bell, and no profit line.
    reset_program_state();
    // A session plays its script once, so the second dialogue needs one of its own, with its own
    // count of bells.
    Session beyond;
    shown =
        play(beyond, port_buys + offer("4294967296") + port_sells + offer("5") + accepted, true);
    EXPECT_EQ(shown.find("Profit"), std::string::npos) << shown;
    EXPECT_EQ(beyond.bells(), 1);
}

// With the port buying, the answer is recorded as the sale price, and with the port selling, as
// the purchase price. An answer without digits is recorded as 0.
TEST_F(Haggle, OfferLinesRecordTheAnswer) {
    Session h;
    play(h, port_buys + offer("600") + port_sells + offer("no figure"), true);
    EXPECT_EQ(trade_state.sale_price, 600);
    EXPECT_EQ(trade_state.purchase_price, 0);
    EXPECT_EQ(trade_state.port_buying, 0);
}

} // namespace
