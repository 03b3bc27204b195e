// A whole session in a real terminal: navigor dials zentarium-sim through the built-in modem,
// rings its alarm, shows the board in colour, enters the game, maps as the ship moves, trades
// with the haggling assistant answered by mouse clicks, leaves the game and logs off, and the
// map file holds what auto-mapping found.
//
// The sim's universe for seed 1: sector 1 (the special port, class 0) warps to 132, 272, 135,
// 167, 4 and 768; 272 (class 1) buys ore and lists only five warps; 132 (class 4) lists six.
#include "tests/e2e/e2e_support.h"
#include "tests/e2e/game_screen.h"
#include "tests/support/sim_server.h"
#include "tests/support/tmux_session.h"

#include <gtest/gtest.h>

namespace e2e {
namespace {

constexpr int wait_ms = 10000;

// Whether a captured row (with -e) sets a foreground colour before its text.
bool has_colour(const std::string& row) {
    for (std::size_t at = row.find("\x1b["); at != std::string::npos;
         at = row.find("\x1b[", at + 2)) {
        const std::size_t end = row.find('m', at);
        if (end == std::string::npos) break;
        for (const int code : numbers_in(row.substr(at + 2, end - at - 2))) {
            if ((code >= 30 && code <= 38) || (code >= 90 && code <= 97)) return true;
        }
    }
    return false;
}

// The figure of the last "... for N credits." line on the screen.
int last_price(const TmuxSession& pane, const std::string& opening) {
    const std::vector<int> numbers = numbers_in(last_line_containing(pane, opening));
    return numbers.empty() ? -1 : numbers.front();
}

std::vector<int> last_warps(const TmuxSession& pane) {
    return numbers_in(last_line_containing(pane, "Warps lead to "));
}

TEST(ZentariumSession, DialPlayTradeAndLogOff) {
    E2E_SKIP_UNLESS_READY();
    SimServer sim({"--seed", "1"});
    ASSERT_NE(sim.port(), 0);
    ScratchDir dir;
    TmuxSession pane(
        navigor_pane(dir, {"com1", "38400", "automap", "bargain", "map:", "zen.map", "initmap",
                           "bbs:", "127.0.0.1:" + std::to_string(sim.port())}));
    ASSERT_TRUE(pane.started());
    ASSERT_TRUE(pane.wait_for("Dialing...", 15000)) << pane.last_screen();
    const std::vector<std::string> template_rows = crlf_lines(read_file(dir.file("ZEN.MAP")));
    ASSERT_EQ(template_rows.size(), 101u);

    // CONNECT, the alarm, and the board's welcome and menu in colour, drawn in code page 437.
    ASSERT_TRUE(pane.wait_for("CONNECT", 20000)) << pane.last_screen();
    EXPECT_TRUE(pane.wait_for_bell(5000)) << "no alarm bell after CONNECT";
    ASSERT_TRUE(pane.wait_for("Your choice?", wait_ms)) << pane.last_screen();
    pane.send_key("Space"); // stops the alarm; the board passes blanks over
    const std::vector<std::string> coloured = pane.capture(true);
    bool menu_coloured = false;
    for (const std::string& row : coloured) {
        if (row.find("[Z] Zentarium - the door game") != std::string::npos) {
            menu_coloured = has_colour(row);
        }
    }
    EXPECT_TRUE(menu_coloured) << pane.capture_text(true);
    const std::string board = pane.capture_text();
    EXPECT_NE(board.find("╔═══"), std::string::npos) << board;
    for (const char* shade : {"░", "▒", "▓", "█"}) {
        EXPECT_NE(board.find(shade), std::string::npos) << shade << "\n" << board;
    }

    // Z: the door's welcome line switches to game mode; its pauses are answered by keys.
    pane.send_text("Z");
    ASSERT_TRUE(pane.wait_for("(F2: Edit)", wait_ms)) << pane.last_screen();
    ASSERT_TRUE(wait_for_last_line(pane, "[Press any key]", wait_ms)) << pane.capture_text();
    pane.send_key("Space");
    ASSERT_TRUE(wait_for_last_line(pane, "[ENTER] to continue", wait_ms)) << pane.capture_text();
    pane.send_key("Enter");

    // The first sector display opens the map window on sector 1 and sends "C P 1 X", CR: the
    // computer's report on sector 1's port, then the command prompt again.
    ASSERT_TRUE(pane.wait_for("<Computer deactivated>", wait_ms)) << pane.last_screen();
    ASSERT_TRUE(wait_for_last_line(pane, "ZN2 Command?", wait_ms)) << pane.capture_text();
    EXPECT_NE(pane.capture_text().find("Cargo of every kind for sale"), std::string::npos)
        << pane.capture_text();
    pane.move_mouse(80, 25);
    EXPECT_EQ(pane.cells(0, 57, 1), "╔");
    EXPECT_EQ(pane.cells(0, 64, 9), "<ZEN.MAP>");
    EXPECT_EQ(pane.cells(5, 67, 4), "  1-") << "centred on sector 1, nothing mapped yet\n"
                                            << pane.capture_text();

    // D: auto-mapping marks the special port and places the six warps.
    pane.send_text("D");
    ASSERT_TRUE(pane.wait_for_cells(5, 67, "  1%", wait_ms)) << pane.last_screen();
    ASSERT_TRUE(wait_for_last_line(pane, "ZN2 Command?", wait_ms)) << pane.capture_text();
    const std::vector<int> sector_one_warps = last_warps(pane);
    ASSERT_EQ(sector_one_warps, (std::vector<int>{132, 272, 135, 167, 4, 768}));
    for (std::size_t d = 0; d < hex_steps.size(); ++d) {
        const auto [rows, cols] = hex_steps[d];
        EXPECT_EQ(pane.cells(5 + rows, 69 + cols - 2, 3), right_aligned(sector_one_warps[d]))
            << "direction " << d + 1 << "\n"
            << pane.capture_text();
    }

    // Buy ore at sector 1: the holds question and the offer answered by the mouse.
    pane.send_text("P");
    ASSERT_TRUE(wait_for_last_line(pane, "Enter your choice [T] ?", wait_ms))
        << pane.capture_text();
    pane.send_text("T");
    ASSERT_TRUE(wait_for_last_line(pane, "\"How many holds of Ore do you want to buy", wait_ms))
        << pane.capture_text();
    pane.click(80, 25, 2); // right button at the holds question: CR, the default
    ASSERT_TRUE(wait_for_last_line(pane, "\"Your Offer?\"", wait_ms)) << pane.capture_text();
    const int purchase = last_price(pane, "\"We'll sell them for ");
    ASSERT_GT(purchase, 0) << pane.capture_text();
    pane.click(80, 25, 0); // left button at the offer: the port's own figure
    ASSERT_TRUE(pane.wait_for("\"Your Offer?\" " + std::to_string(purchase), wait_ms))
        << pane.last_screen();
    ASSERT_TRUE(wait_for_last_line(pane, "ZN2 Command?", wait_ms)) << pane.capture_text();
    EXPECT_NE(pane.capture_text().find("and 0 empty cargo holds."), std::string::npos)
        << pane.capture_text();

    // M 272: the map window follows, the class 1 mark is drawn.
    pane.send_text("M");
    ASSERT_TRUE(wait_for_last_line(pane, "To which sector?", wait_ms)) << pane.capture_text();
    pane.send_text("272");
    pane.send_key("Enter");
    pane.move_mouse(80, 25);
    ASSERT_TRUE(pane.wait_for_cells(5, 67, "272!", wait_ms)) << pane.last_screen();
    ASSERT_TRUE(wait_for_last_line(pane, "ZN2 Command?", wait_ms)) << pane.capture_text();
    EXPECT_EQ(last_warps(pane).size(), 5u) << "272 lists five warps, so none is placed";

    // Sell the ore at 272 for the counter-offer, 5 per cent above the port's price.
    pane.send_text("P");
    ASSERT_TRUE(wait_for_last_line(pane, "Enter your choice [T] ?", wait_ms))
        << pane.capture_text();
    pane.send_text("T");
    ASSERT_TRUE(wait_for_last_line(pane, "\"How many holds of Ore do you want to sell", wait_ms))
        << pane.capture_text();
    pane.click(80, 25, 2);
    ASSERT_TRUE(wait_for_last_line(pane, "\"Your Offer?\"", wait_ms)) << pane.capture_text();
    const int port_price = last_price(pane, "\"We'll buy them for ");
    ASSERT_GT(port_price, 0) << pane.capture_text();
    const int counter_offer = port_price * 21 / 20;
    pane.click(80, 25, 2); // right button at the offer: the counter-offer
    ASSERT_TRUE(pane.wait_for("\"Your Offer?\" " + std::to_string(counter_offer), wait_ms))
        << pane.last_screen();
    const std::string profit = "[ Profit = $ " + std::to_string(counter_offer - purchase) + " ]";
    ASSERT_TRUE(pane.wait_for(profit, wait_ms)) << pane.last_screen();
    // The port then offers equipment: none.
    ASSERT_TRUE(wait_for_last_line(pane, "\"How many holds of Equipment", wait_ms))
        << pane.capture_text();
    pane.send_text("0");
    pane.send_key("Enter");
    ASSERT_TRUE(wait_for_last_line(pane, "ZN2 Command?", wait_ms)) << pane.capture_text();

    // M 132, typed: a sector with six warps, all placed around it.
    pane.send_text("M");
    ASSERT_TRUE(wait_for_last_line(pane, "To which sector?", wait_ms)) << pane.capture_text();
    pane.send_text("132");
    pane.send_key("Enter");
    pane.move_mouse(80, 25);
    ASSERT_TRUE(pane.wait_for_cells(5, 67, "132+", wait_ms)) << pane.last_screen();
    ASSERT_TRUE(wait_for_last_line(pane, "ZN2 Command?", wait_ms)) << pane.capture_text();
    const std::vector<int> sector_132_warps = last_warps(pane);
    ASSERT_EQ(sector_132_warps.size(), 6u) << pane.capture_text();

    // Q: back to the board in terminal mode.
    pane.send_text("Q");
    ASSERT_TRUE(wait_for_last_line(pane, "Leave Zentarium for now?", wait_ms))
        << pane.capture_text();
    pane.send_text("Y");
    ASSERT_TRUE(pane.wait_for_absence("(F2: Edit)", wait_ms)) << pane.last_screen();
    ASSERT_TRUE(pane.wait_for("Your choice?", wait_ms)) << pane.last_screen();
    EXPECT_NE(pane.last_screen().find("Returning to the board's main menu..."), std::string::npos)
        << pane.last_screen();

    // G: the board says goodbye and hangs up; NO CARRIER ends the program.
    pane.send_text("G");
    const std::optional<int> status = pane.wait_exit(15000);
    ASSERT_TRUE(status.has_value()) << "navigor is still running:\n" << pane.last_screen();
    EXPECT_EQ(*status, 1);
    EXPECT_TRUE(sim.running()) << "the sim ended with the call";

    // The map: the template with what the three displays showed, nothing else.
    std::vector<std::string> expected = template_rows;
    apply_display(expected, 49, 67, '%', sector_one_warps);
    apply_display(expected, 47, 70, '!', {});
    apply_display(expected, 49, 73, '+', sector_132_warps);
    bool crlf = false;
    const std::vector<std::string> written = crlf_lines(read_file(dir.file("ZEN.MAP")), &crlf);
    EXPECT_TRUE(crlf);
    ASSERT_EQ(written.size(), expected.size());
    for (std::size_t row = 0; row < expected.size(); ++row) {
        EXPECT_EQ(written[row], expected[row]) << "map row " << row;
    }
}

} // namespace
} // namespace e2e
