// Auto-mapping as sessions: the player moves, the game shows the sector, and the map file's rows
// and the map window's cells show the port's mark and the neighbours.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game_fixture.h"
#include "tests/support/program_at_start.h"

namespace {

using namespace game_test;

const std::string class_3_port = "Port   : Alpha, class 3 (Trading)";
// The order of the list is the direction: 1 right, 2 upper right, 3 upper left, 4 left, 5 lower
// left, 6 lower right. Counted between last digits, a neighbour lies 6 columns away on the same
// row, or 3 columns away two rows up or down.
const std::string six_warps = "Warps lead to 5, 12, 98, 301, 77, 400";

// The game's answer to a move: the echo's line end, the sector display, the next prompt.
std::string display(int sector, const std::string& port, const std::string& warps) {
    return "ZN2 Command? m\r\n\r\nSector  : " + std::to_string(sector) + " in The Void\r\n" + port +
           "\r\n" + warps + "\r\n\r\nZN2 Command? ";
}

// 30 blank rows of 60 columns; sector 9 at (20, 40), and sector 12 already at (18, 43).
std::vector<std::string> blank_map() {
    std::vector<std::string> rows(30, std::string(60, ' '));
    // Numbers are three characters wide, right-aligned, and a position names the last digit:
    // columns 38 to 40 put 9 at column 40. Sector 12 stands where direction 2 from 9 falls (row 20
    // - 2, column 40 + 3), so that neighbour is in place before the session starts.
    rows[20].replace(38, 3, "  9");
    rows[18].replace(41, 3, " 12");
    return rows;
}

// Game mode with the map window open, as after the first sector line: the window's rows stay out
// of the terminal window's scrolling, so what auto-mapping draws there stays in place.
void run_session(pc::Headless& h, bool automap) {
    settings.automap = automap ? -1 : 0;
    map_window_open = -1;
    run_online(h, [] { game_mode_loop(); });
}

std::string screen_at(const pc::Headless& h, int row, int col, int count) {
    return h.row_text(0, row).substr(col, count);
}

using AutoMap = test_support::ProgramAtStart;

TEST_F(AutoMap, WritesTheMarkAndTheSixNeighboursWhereTheMapDiffers) {
    set_map(blank_map());
    Session h;
    h.receive(display(9, class_3_port, six_warps));
    run_session(h, true);

    EXPECT_EQ(current_sector, 9);
    EXPECT_EQ(h.sent(), "");
    EXPECT_EQ(map_row(20).substr(32, 15), "301     9#    5") << "directions 4, mark, 1";
    EXPECT_EQ(map_row(18).substr(35, 9), " 98    12") << "directions 3 and 2";
    EXPECT_EQ(map_row(22).substr(35, 9), " 77   400") << "directions 5 and 6";

    // The same cells of the map window, in light green over the window's own drawing (brown).
    EXPECT_EQ(map_view.row, 20);
    EXPECT_EQ(map_view.col, 40);
    // With the view on (20, 40), map row r shows at screen row r - 15 and map column c at screen
    // column c + 29: the mark at column 41 is at 70, and the 5 at columns 44 to 46 is at 73 to 75.
    EXPECT_EQ(screen_at(h, 5, 70, 1), "#");
    EXPECT_EQ(h.cell(0, 5, 70).attr, 10);
    EXPECT_EQ(screen_at(h, 5, 73, 3), "  5");
    EXPECT_EQ(screen_at(h, 3, 64, 3), " 98");
    EXPECT_EQ(screen_at(h, 5, 61, 3), "301");
    EXPECT_EQ(screen_at(h, 7, 64, 3), " 77");
    EXPECT_EQ(screen_at(h, 7, 70, 3), "400");
    EXPECT_EQ(h.cell(0, 7, 72).attr, 10);
    EXPECT_EQ(screen_at(h, 3, 70, 3), " 12");
    EXPECT_EQ(h.cell(0, 3, 72).attr, 6) << "12 already stood there: not drawn again";
}

TEST_F(AutoMap, PortClassGivesTheMark) {
    // The odd lines fix the edges of the reading: a capitalised "Class" does not count, the last
    // "class" wins, a missing number acts as class 0, and class 7 gives no mark.
    struct Case {
        const char* port_line;
        char mark; // ' ' for none
    } cases[] = {
        {"Port   : Alpha, class 0 (Special)", '%'},
        {"Port   : Alpha, class 1 (BBS)", '!'},
        {"Port   : Alpha, class 2 (BSB)", '@'},
        {"Port   : Alpha, class 3 (SBB)", '#'},
        {"Port   : Alpha, class 4 (SSB)", '+'},
        {"Port   : Alpha, Class 3 (SBB)", ' '},
        {"Port   : Alpha, class", '%'},
        {"Port   : Alpha, class 2, refitted as class 4", '+'},
        {"Port   : Alpha, class 7 (Unknown)", ' '},
        {"Port   : None", ' '},
    };
    for (const Case& c : cases) {
        // The fixture is set up once per test, not per case, so the sector and map of one case
        // would otherwise carry over into the next.
        reset_program_state();
        set_map(blank_map());
        Session h;
        h.receive(display(9, c.port_line, six_warps));
        run_session(h, true);
        EXPECT_EQ(map_lines[20][41], c.mark) << c.port_line;
        EXPECT_EQ(h.cell(0, 5, 70).ch, uint8_t(c.mark)) << c.port_line;
        EXPECT_EQ(map_row(20).substr(44, 3), "  5") << "the warps step still runs: " << c.port_line;
    }
}

TEST_F(AutoMap, NumberAtTheEndOfItsRowGetsTheMarkOnScreenOnly) {
    std::vector<std::string> rows = blank_map();
    // The row now ends at column 40, leaving no cell 41 for the mark and no cells 44 to 46 for
    // direction 1. Direction 4, at columns 32 to 34, still fits, so 301 is the one neighbour
    // expected here.
    rows[20].resize(41); // "  9" is the row's last text, right before its LF
    set_map(rows);
    Session h;
    h.receive(display(9, class_3_port, six_warps));
    run_session(h, true);
    EXPECT_EQ(map_row(20), std::string(32, ' ') + "301" + std::string(3, ' ') + "  9")
        << "no mark, and the row's end where it was";
    EXPECT_EQ(screen_at(h, 5, 70, 1), "#");
}

TEST_F(AutoMap, FewerThanSixWarpsPlaceNothing) {
    set_map(blank_map());
    Session h;
    h.receive(display(9, class_3_port, "Warps lead to 5, 12, 98, 301, 77"));
    run_session(h, true);
    std::vector<std::string> expected = blank_map();
    // Five numbers leave direction 6 empty, and then none is placed; the mark does not depend on
    // the list, so it is the only change.
    expected[20][41] = '#';
    for (int row = 0; row < 30; ++row) EXPECT_EQ(map_row(row), expected[row]) << "row " << row;
}

TEST_F(AutoMap, MoreThanNineWarpsPlaceTheFirstSix) {
    set_map(blank_map());
    Session h;
    h.receive(display(9, class_3_port, six_warps + ", 6, 7, 8, 10, 11, 13, 14, 15, 16"));
    run_session(h, true);
    EXPECT_EQ(map_row(20).substr(32, 15), "301     9#    5");
    EXPECT_EQ(map_row(22).substr(35, 9), " 77   400");
}

TEST_F(AutoMap, SkipsNeighboursOutsideTheEditableMap) {
    // Near the top left corner: rows above 1 and columns left of 1 are skipped.
    reset_program_state();
    std::vector<std::string> rows(8, std::string(20, ' '));
    // Sector 9 is at (2, 6): direction 4 would end at column 6 - 6 = 0 and is dropped, while
    // direction 5 ends at 6 - 3 = 3 and is kept.
    rows[2].replace(4, 3, "  9");
    set_map(rows);
    Session h;
    h.receive(display(9, "Port   : None", "Warps lead to 5, 12, 98, 301, 77, 400"));
    run_session(h, true);
    EXPECT_EQ(map_row(0), std::string(20, ' ')) << "directions 2 and 3 lie in row 0";
    EXPECT_EQ(map_row(2), "      9     5" + std::string(7, ' ')) << "direction 4 lies in column 0";
    EXPECT_EQ(map_row(4), "  77   400" + std::string(10, ' '));
    EXPECT_EQ(screen_at(h, 5, 61, 3), "   ");

    // Near the bottom right corner: rows beyond 150 and columns beyond 170 are skipped.
    reset_program_state();
    std::vector<std::string> far_rows(151, std::string(169, ' '));
    // Sector 9 is at (150, 168). Row 150 itself still counts as inside, so direction 4 is written
    // there, ending at column 162.
    far_rows[150].replace(166, 3, "  9");
    set_map(far_rows);
    Session far;
    far.receive(display(9, "Port   : None", "Warps lead to 5, 12, 98, 301, 77, 400"));
    run_session(far, true);
    EXPECT_EQ(map_row(148).substr(163, 3), " 98");
    EXPECT_EQ(map_row(150).substr(160, 3), "301");
    // The map's text ends at row 150 and column 168, so it could not show these four being drawn;
    // the screen cells can.
    EXPECT_EQ(screen_at(far, 5, 73, 3), "   ") << "direction 1: column 174";
    EXPECT_EQ(screen_at(far, 3, 70, 3), "   ") << "direction 2: column 171";
    EXPECT_EQ(screen_at(far, 7, 64, 3), "   ") << "direction 5: row 152";
    EXPECT_EQ(screen_at(far, 7, 70, 3), "   ") << "direction 6: row 152";
}

TEST_F(AutoMap, AutomapOffStillFollowsThePlayer) {
    set_map(blank_map());
    Session h;
    h.receive(display(9, class_3_port, six_warps));
    settings.automap = 0;
    // The window is opened inside the session, before the game loop, so the new sector has a view
    // to be centred in even though nothing is written to the map.
    run_online(h, [] {
        open_map_window();
        game_mode_loop();
    });
    EXPECT_EQ(current_sector, 9);
    EXPECT_EQ(map_view.row, 20);
    EXPECT_EQ(map_view.col, 40);
    EXPECT_EQ(screen_at(h, 5, 67, 3), "  9");
    std::vector<std::string> expected = blank_map();
    for (int row = 0; row < 30; ++row) EXPECT_EQ(map_row(row), expected[row]) << "row " << row;
}

TEST_F(AutoMap, NoWayThereChangesNothing) {
    set_map(blank_map());
    Session h;
    h.receive("ZN2 Command? m\r\n\r\nYou can't get there from here!\r\n\r\nZN2 Command? ");
    run_session(h, true);
    // No Sector line came between the two prompts, so current_sector keeps its starting 0 and
    // there is nothing to draw around.
    EXPECT_EQ(current_sector, 0);
    EXPECT_EQ(h.sent(), "");
    std::vector<std::string> expected = blank_map();
    for (int row = 0; row < 30; ++row) EXPECT_EQ(map_row(row), expected[row]) << "row " << row;
}

TEST_F(AutoMap, SectorMissingFromTheMapOnlySetsTheSector) {
    set_map(blank_map());
    Session h;
    // The map holds only 9 and 12. Without 77 on it there is no position to count the directions
    // from, so mark and warps are both left out.
    h.receive(display(77, class_3_port, six_warps));
    run_session(h, true);
    EXPECT_EQ(current_sector, 77);
    std::vector<std::string> expected = blank_map();
    for (int row = 0; row < 30; ++row) EXPECT_EQ(map_row(row), expected[row]) << "row " << row;
}

TEST_F(AutoMap, CtrlBWhileWaitingForThePortLineStops) {
    set_map(blank_map());
    Session h;
    // The Sector line arrives before Ctrl-B, so current_sector is already 9. The port and warps
    // lines come two seconds after the key, and 9 gets no mark although it is on the map.
    h.receive("ZN2 Command? m\r\n\r\nSector  : 9 in The Void\r\n")
        .wait_ms(2000)
        .key(ks::ctrl('b'))
        .wait_ms(2000)
        .receive(class_3_port + "\r\n" + six_warps + "\r\n");
    run_session(h, true);
    EXPECT_EQ(current_sector, 9);
    std::vector<std::string> expected = blank_map();
    for (int row = 0; row < 30; ++row) EXPECT_EQ(map_row(row), expected[row]) << "row " << row;
    EXPECT_EQ(h.sent(), "") << "the break key is not typed to the game";
}

} // namespace
