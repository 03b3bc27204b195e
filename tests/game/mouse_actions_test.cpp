// The mouse shortcuts: (button, modifier, what the game is showing, the screen under the pointer)
// → the bytes sent to the game and what the window shows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/mouse_actions.h"
#include "game_fixture.h"
#include "tests/support/program_at_start.h"

namespace {

using namespace game_test;
namespace button = pc::mouse_button;
namespace shift = pc::shift_bit;

// A line of the game's text on screen: 472 in columns 34 to 36, 40000 in columns 39 to 43.
constexpr int number_row = 10;
// The text before the first number is 14 characters long, so from column 20 it puts 472 at column
// 34 and 40000 at column 39. The pointer columns below depend on this wording.
constexpr const char* number_line = "Warps lead to 472, 40000";
constexpr int number_col = 20;
// The number line as the window shows it, two columns in from its margin. (Built up in place: GCC
// 12 takes a temporary's concatenation here for a read past its end once everything is inlined.)
std::string shown_number_line() {
    // The rows read back from the window begin at screen column 2, so the margin is two blanks
    // shorter than the column the text is drawn at.
    std::string row(number_col - 2, ' ');
    row += number_line;
    return row;
}
// The middle digit of 472; the other columns are the blank just before it, a letter of the first
// word and the middle digit of 40000.
constexpr int on_472 = 35;
constexpr int before_472 = 33;
constexpr int on_a_letter = 22;
constexpr int on_40000 = 41;

// These prompts have no CR because the game is still waiting for an answer on the same line.
const std::string offer_prompt = "\"Your Offer?\" ";
const std::string command = "ZN2 Command? ";
const std::string computer = "Computer Operation? ";

// The defaults describe a short press on 472 without a modifier, so a case names just what differs
// from that.
struct Click {
    uint16_t buttons;
    uint8_t shift = 0;
    int col = on_472;
    int held_ms = 200;
};

// Runs the mouse actions pass after pass, as the game-mode loop does, with the game showing line.
pc::RunResult run_clicks(pc::Headless& h, const std::string& line, const Click& click) {
    // Press and release are separate events at the same place, with held_ms between them, because
    // the actions depend on how long a button stays down.
    h.wait_ms(100).mouse(number_row, click.col, click.buttons, click.shift);
    h.wait_ms(click.held_ms).mouse(number_row, click.col, 0, 0);
    return run_online(h, [&] {
        open_game_window();
        // The two inputs of an action are set apart from each other: the screen text gives the
        // number under the pointer, and the incoming line tells which prompt the game is at.
        put_string_at(0, number_row, number_col, number_line);
        set_incoming_line(line.c_str());
        mouse_show();
        // This does not end by itself; the run stops when the script is used up. Further passes
        // after the click would show up as extra bytes sent.
        for (;;) mouse_actions();
    });
}

using MouseActions = test_support::ProgramAtStart;

TEST_F(MouseActions, AnswersByButtonModifierAndPrompt) {
    // Where a modifier opens the editor nothing may reach the game, so those cases expect no
    // bytes. The case held for 5000 ms guards against a move being sent again on each pass while
    // the button is down.
    struct Case {
        const char* what;
        Click click;
        std::string line;
        std::string sent;
    } cases[] = {
        {"left at the offer: the port's figure", {button::left}, offer_prompt, "600\r"},
        {"right at the offer: the counter-offer", {button::right}, offer_prompt, "630\r"},
        {"left at the command prompt: a move", {button::left}, command + "M", "M 472\r"},
        {"on the blank before the number", {button::left, 0, before_472}, command, "M 472\r"},
        {"a number above 16 bits", {button::left, 0, on_40000}, command, "M 40000\r"},
        {"no number under the pointer", {button::left, 0, on_a_letter}, command, ""},
        {"held for long: one move", {button::left, 0, on_472, 5000}, command, "M 472\r"},
        {"Ctrl is no modifier", {button::left, shift::ctrl}, command, "M 472\r"},
        {"left Shift opens the editor", {button::left, shift::left_shift}, command, ""},
        {"right Shift opens the editor", {button::left, shift::right_shift}, command, ""},
        {"Alt opens the editor", {button::left, shift::alt}, command, ""},
        {"right at the command prompt", {button::right, 0, on_a_letter}, command, "P\r"},
        {"the holds question",
         {button::right},
         "\"How many holds of Ore do you want to sell [50]?\" ",
         "\r"},
        {"press any key", {button::right}, "[Press any key]", "\r"},
        {"ENTER to continue", {button::right}, "[ENTER] to continue", "\r"},
        {"right at an unknown prompt", {button::right}, "Your choice? ", ""},
        {"left at an unknown prompt", {button::left}, "Your choice? ", ""},
        {"left at the holds question", {button::left}, "\"How many holds of Ore", ""},
        {"middle without a number", {button::middle, 0, on_a_letter}, command, ""},
        {"middle at neither prompt", {button::middle}, "Your choice? ", ""},
    };
    for (const Case& c : cases) {
        reset_program_state();
        // The offers are set by hand in place of a haggling dialogue. They differ, so the bytes
        // show which of the two was sent.
        trade_state.port_offer = 600;
        trade_state.counter_offer = 630;
        Session h;
        run_clicks(h, c.line, c.click);
        EXPECT_EQ(h.sent(), c.sent) << c.what;
        EXPECT_EQ(quiet, 0) << c.what;
    }
}

TEST_F(MouseActions, OneCallActsOnEachButtonStillDown) {
    Session h;
    // Both pressed; the left released first: the right is still down when its turn comes.
    h.wait_ms(100).mouse(number_row, on_472, button::left | button::right);
    h.wait_ms(200).mouse(number_row, on_472, button::right);
    h.wait_ms(200).mouse(number_row, on_472, 0);
    bool returned = false;
    run_online(h, [&] {
        open_game_window();
        put_string_at(0, number_row, number_col, number_line);
        set_incoming_line(command.c_str());
        // Polls until the left button is seen down, so that the single call below starts with a
        // press to act on.
        do mouse_poll();
        while (!mouse_left_down);
        mouse_actions();
        returned = true;
    });
    EXPECT_TRUE(returned) << "both answers came from one call";
    // The left button's move goes out before the right button's answer, whichever order the two
    // were pressed in.
    EXPECT_EQ(h.sent(), "M 472\rP\r");
}

TEST_F(MouseActions, CounterOfferAboveSixteenBitsIsSentWhole) {
    // 34405 is above 32767: held in a signed 16-bit number it would be sent as -31131.
    trade_state.port_offer = 32767;
    trade_state.counter_offer = 34405;
    Session h;
    run_clicks(h, offer_prompt, {button::right});
    EXPECT_EQ(h.sent(), "34405\r");
}

// The button that opened the full map is still down when its wait begins; the map stays until a
// key or a right press that begins after it is shown, and that press sends nothing.
TEST_F(MouseActions, ShiftWithTheRightButtonShowsTheFullMap) {
    // One press with one release opens the map. The script then runs out with page 1 still shown,
    // so the release did not close it.
    Session h;
    run_clicks(h, command, {button::right, shift::left_shift});
    EXPECT_EQ(h.sent(), "");
    EXPECT_EQ(h.cell(1, 0, 0).ch, 201) << "page 1 was drawn";
    EXPECT_EQ(h.shown_page(), 1) << "and stays after the click that opened it";

    reset_program_state();
    Session again;
    again.wait_ms(100).click(number_row, on_472, button::right, shift::left_shift);
    // The second click has no modifier and the game is at the command prompt, where a right click
    // would otherwise send P. Nothing sent means that the wait for the map took the press.
    again.wait_ms(200).click(number_row, on_472, button::right);
    run_online(again, [] {
        open_game_window();
        set_incoming_line(command.c_str());
        for (;;) mouse_actions();
    });
    EXPECT_EQ(again.shown_page(), 0) << "a second right click leaves it";
    EXPECT_EQ(again.sent(), "") << "and is no answer at the command prompt";
}

TEST_F(MouseActions, MiddleAtNeitherPromptPrintsOnlyTheHeading) {
    // With no known prompt the program cannot ask the game anything, so the heading is all that
    // appears. The modifier chooses which: the port table with it, the scan without.
    struct Case {
        uint8_t shift;
        std::vector<std::string> shown;
    } cases[] = {
        {0, {"Scanning:"}},
        {shift::alt,
         {"SECTOR         SELL                  BUY",
          "------  -------------------     -----------------",
          "            ORE  FOOD   EQU       ORE  FOOD   EQU",
          "------      ---   ---   ---       ---   ---   ---"}},
    };
    for (const Case& c : cases) {
        reset_program_state();
        Session h;
        run_clicks(h, "Your choice? ", {button::middle, c.shift});
        std::vector<std::string> lines = window_lines(h);
        ASSERT_FALSE(lines.empty());
        lines.erase(lines.begin()); // the number line drawn by the test
        EXPECT_EQ(lines, c.shown);
        EXPECT_EQ(h.sent(), "");
    }
}

// The game's side of the computer dialogue, with replies tied to the bytes sent, not to time. Each
// reply begins with the echo and ends at the next prompt. The answer to the sector number is left
// to the test, since a port query and a scan get different ones.
void script_computer(pc::Headless& h) {
    h.reply_to("c\r", "c\r\n\r\nComputer Operation? ");
    h.reply_to("P\r", "P\r\nWhat sector number is the port in? ");
    h.reply_to("S\r", "S\r\nScan which sector? ");
    h.reply_to("x\r", "x\r\n\r\nZN2 Command? ");
}

TEST_F(MouseActions, ShiftMiddleAtTheCommandPromptFetchesThePortReport) {
    Session h;
    script_computer(h);
    // Ore is sold by the port and the other two are bought, so 500 belongs under SELL and 120 and
    // 75 under BUY in the row expected below; the places without a figure show 0.
    h.reply_to("472\r",
               "472\r\n\r\nCommerce report for Beta:\r\nOre....... Selling 500\r\n"
               "Organics.. Buying 120\r\nEquipment. Buying 75\r\n\r\nComputer Operation? ");
    run_clicks(h, command, {button::middle, shift::left_shift});
    EXPECT_EQ(h.sent(), "c\rP\r472\rx\r");
    std::vector<std::string> lines = window_lines(h);
    // The dialogue with the computer does not appear in the window: between the table row and the
    // number line drawn by the test there is just the heading, and the command prompt comes after.
    std::vector<std::string> expected = {
        shown_number_line(),
        "SECTOR         SELL                  BUY",
        "------  -------------------     -----------------",
        "            ORE  FOOD   EQU       ORE  FOOD   EQU",
        "------      ---   ---   ---       ---   ---   ---",
        " 472:       500     0     0         0   120    75",
        "ZN2 Command?",
    };
    EXPECT_EQ(lines, expected);
    EXPECT_NE(quiet, 0) << "left set after leaving the computer";
}

TEST_F(MouseActions, MiddleScansAndLeavesTheComputerAlsoWhenAlreadyInIt) {
    // From the command prompt the computer is entered first with c; at the computer's own prompt
    // that step is left out. Both end with x, so the game is back at the command prompt either
    // way.
    struct Case {
        std::string line;
        std::string sent;
    } cases[] = {
        {command, "c\rS\r472\rx\r"},
        {computer, "S\r472\rx\r"},
    };
    for (const Case& c : cases) {
        reset_program_state();
        Session h;
        script_computer(h);
        h.reply_to("472\r", "472\r\n\r\nSector  : 472 in The Void\r\nPort   None\r\n"
                            "Beacon: keep out\r\n\r\nComputer Operation? ");
        run_clicks(h, c.line, {button::middle});
        EXPECT_EQ(h.sent(), c.sent) << c.line;
        std::vector<std::string> lines = window_lines(h);
        // The sector and beacon lines are joined on one row after the heading, and the port line
        // between them is left out.
        std::vector<std::string> expected = {
            shown_number_line(),
            "Scanning: Sector  : 472 in The Void... Beacon: keep out",
            "ZN2 Command?",
        };
        EXPECT_EQ(lines, expected) << c.line;
    }
}

TEST_F(MouseActions, ComputerOutOfOrderSendsNoQuery) {
    Session h;
    // The reply holds no computer prompt, so neither the scan command nor the sector number may
    // follow, and there is no computer to leave with x. The game's message is shown after the
    // heading instead.
    h.reply_to("c\r", "c\r\n** I'm Sorry, my computer banks have malfunctioned **\r\n");
    run_clicks(h, command, {button::middle});
    EXPECT_EQ(h.sent(), "c\r");
    std::vector<std::string> lines = window_lines(h);
    // The first of the two lines is the number line drawn by the test.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], "Scanning: ** I'm Sorry, my computer banks have malfunctioned **");
}

} // namespace
