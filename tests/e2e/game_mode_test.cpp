// Navigor in a real terminal against a far end of the test's own: it dials through the
// built-in modem, the far end greets it into game mode and shows sector displays, and the
// test checks the map window on the screen, the map file written at Esc, and that a mouse
// click on a sector number (an SGR report through tmux) sends the move.
#include "tests/e2e/e2e_support.h"
#include "tests/e2e/game_screen.h"
#include "tests/support/loopback_listener.h"
#include "tests/support/tmux_session.h"

#include <gtest/gtest.h>

#include <memory>

namespace e2e {
namespace {

constexpr const char* map_name = "zen.map";
constexpr const char* map_file = "ZEN.MAP"; // the argument is upper-cased; a new file keeps that
constexpr const char* welcome = "\r\n              Welcome to Zentarium\r\n\r\n";
constexpr const char* sector_one_display =
    "\r\nSector  : 1 in The Core.\r\n"
    "Port   : Halcyon, class 3 (Buy Ore, Sell Org, Buy Equ)\r\n"
    "Warps lead to 132, 272, 135, 167, 4, 768\r\n";
constexpr const char* command_prompt = "\r\nZN2 Command? ";
const std::vector<int> sector_one_warps{132, 272, 135, 167, 4, 768};
constexpr int sector_one_row = 49, sector_one_col = 67; // in the INITMAP template

class GameModeSession : public ::testing::Test {
  protected:
    void SetUp() override {
        E2E_SKIP_UNLESS_READY();
        ASSERT_TRUE(far_end.listening());
        pane = std::make_unique<TmuxSession>(
            navigor_pane(dir, {"com1", "38400", "automap", "map:", map_name, "initmap",
                               "bbs:", "127.0.0.1:" + std::to_string(far_end.port())}));
        ASSERT_TRUE(pane->started());
        ASSERT_TRUE(pane->wait_for("Dialing...", 15000)) << pane->last_screen();
        template_rows = crlf_lines(read_file(dir.file(map_file)));
        ASSERT_EQ(template_rows.size(), 101u) << "INITMAP wrote no template";
        ASSERT_EQ(template_rows[sector_one_row].substr(sector_one_col - 2, 3), "  1");

        // The dial command goes out slowly; the call is made at its CR, CONNECT follows.
        ASSERT_TRUE(far_end.accept_call(20000)) << pane->capture_text();
        ASSERT_TRUE(pane->wait_for("CONNECT", 10000)) << pane->last_screen();
        // The alarm rings until a key is pressed; that key goes to the far end.
        EXPECT_TRUE(pane->wait_for_bell(5000)) << "no alarm bell after CONNECT";
        pane->send_key("Enter");
        ASSERT_TRUE(far_end.expect("\r", 10000)) << far_end.received();

        // The welcome line switches to game mode.
        ASSERT_TRUE(far_end.send(welcome));
        ASSERT_TRUE(pane->wait_for("(F2: Edit)", 10000)) << pane->last_screen();
    }

    // The first sector display opens the map window and asks the game for sector 1's port.
    void show_first_sector() {
        ASSERT_TRUE(far_end.send(sector_one_display));
        ASSERT_TRUE(far_end.expect("C P 1 X\r", 10000)) << far_end.received();
        ASSERT_TRUE(far_end.send(command_prompt));
        ASSERT_TRUE(wait_for_last_line(*pane, "ZN2 Command?", 10000)) << pane->capture_text();
    }

    // The map window's frame and title, centred on sector 1.
    void expect_map_window_on_sector_one() {
        pane->move_mouse(80, 25); // the pointer's glyph out of the way
        EXPECT_EQ(pane->cells(0, 57, 1), "╔");
        EXPECT_EQ(pane->cells(0, 79, 1), "╗");
        EXPECT_EQ(pane->cells(10, 57, 1), "╚");
        EXPECT_EQ(pane->cells(10, 79, 1), "╝");
        EXPECT_EQ(pane->cells(0, 64, 9), "<ZEN.MAP>");
        EXPECT_EQ(pane->cells(5, 67, 3), "  1") << pane->capture_text();
    }

    // The player asks for a display: auto-mapping reads it, marks the port, places the warps.
    void display_sector_one_with_automap() {
        pane->send_text("D");
        ASSERT_TRUE(far_end.expect("D", 10000)) << far_end.received();
        ASSERT_TRUE(far_end.send("D\r\n"));
        ASSERT_TRUE(far_end.send(sector_one_display));
        ASSERT_TRUE(far_end.send(command_prompt));
        pane->move_mouse(80, 25);
        ASSERT_TRUE(pane->wait_for_cells(5, 67, "  1#", 10000)) << pane->last_screen();
        // The mark and the warps may reach the terminal in different frames.
        for (std::size_t d = 0; d < hex_steps.size(); ++d) {
            const auto [rows, cols] = hex_steps[d];
            const std::string warp = right_aligned(sector_one_warps[d]);
            pane->wait_for_cells(5 + rows, 69 + cols - 2, warp, 10000);
            EXPECT_EQ(pane->cells(5 + rows, 69 + cols - 2, 3), warp)
                << "direction " << d + 1 << "\n"
                << pane->capture_text();
        }
    }

    ScratchDir dir;
    LoopbackListener far_end;
    std::unique_ptr<TmuxSession> pane;
    std::vector<std::string> template_rows;
};

TEST_F(GameModeSession, SectorDisplayFillsTheMapWindowAndTheMapFile) {
    show_first_sector();
    if (HasFatalFailure()) return;
    expect_map_window_on_sector_one();
    display_sector_one_with_automap();
    if (HasFatalFailure()) return;

    pane->send_escape();
    const std::optional<int> status = pane->wait_exit(15000);
    ASSERT_TRUE(status.has_value()) << "navigor is still running:\n" << pane->last_screen();
    EXPECT_EQ(*status, 1);

    // The file is the template with the mark and the six numbers, and nothing else changed.
    std::vector<std::string> expected = template_rows;
    apply_display(expected, sector_one_row, sector_one_col, '#', sector_one_warps);
    bool crlf = false;
    const std::vector<std::string> written = crlf_lines(read_file(dir.file(map_file)), &crlf);
    EXPECT_TRUE(crlf);
    ASSERT_EQ(written.size(), expected.size());
    for (std::size_t row = 0; row < expected.size(); ++row) {
        EXPECT_EQ(written[row], expected[row]) << "map row " << row;
    }
}

TEST_F(GameModeSession, ClickOnASectorNumberAtTheCommandPromptSendsTheMove) {
    show_first_sector();
    if (HasFatalFailure()) return;
    display_sector_one_with_automap();
    if (HasFatalFailure()) return;

    // A number of the warps line in the terminal window, clicked on its middle digit.
    const auto [column, row] = find_number(*pane, "Warps lead to", 272);
    ASSERT_NE(row, 0) << pane->capture_text();
    pane->click(column + 1, row);
    EXPECT_TRUE(far_end.expect("M 272\r", 10000)) << far_end.unread();

    // A number in the map window (screen row 3, columns 64 to 66), clicked on its last digit.
    pane->move_mouse(80, 25);
    ASSERT_EQ(pane->cells(3, 64, 3), "135") << pane->capture_text();
    pane->click(66 + 1, 3 + 1);
    ASSERT_TRUE(far_end.expect("M 135\r", 10000)) << far_end.unread();
    const std::size_t after_moves = far_end.cursor();

    // A click where no number stands sends nothing; the right button asks for the port.
    pane->click(30, 24);
    pane->click(30, 24, 2);
    EXPECT_TRUE(far_end.expect("P\r", 10000)) << far_end.unread();
    far_end.collect_for(300);
    EXPECT_EQ(far_end.received().substr(after_moves), "P\r");
}

} // namespace
} // namespace e2e
