// The distance query (F6) as short sessions: the sector typed, the answer printed through the
// terminal window (read back from the capture file), and the map window centred on the answer.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "common/incoming_line.h"
#include "console/screen.h"
#include "console/term_window.h"
#include "game/game_mode.h"
#include "map/distance_query.h"
#include "map/map_view.h"
#include "map_fixture.h"
#include "platform/headless/headless.h"
#include "tests/support/program_at_start.h"

using map_test::Rows;

namespace {

// Sector 100 ends at (20, 40), 42 at (18, 43), 7 at (24, 28) and 1 at (49, 67).
Rows distance_map() {
    // Each row is 80 blanks and an LF, and the replacements keep that length. A sector's position
    // is that of its last digit: "100" put at column 38 fills columns 38 to 40 and so ends at 40.
    Rows rows(60, std::string(80, ' ') + "\n");
    rows[20].replace(38, 3, "100");
    rows[18].replace(42, 2, "42");
    rows[24].replace(28, 1, "7");
    rows[49].replace(67, 1, "1");
    return rows;
}

// One session of the query: typed is queued without its Enter, and answer is compared with its
// line ends.
struct QueryCase {
    const char* name;
    int16_t current;
    const char* typed;
    const char* answer;
    MapPosition centred; // where the open window is centred afterwards
};

// No sector of the map lies here, so a window left alone can't be mistaken for one centred on an
// answer.
const MapPosition start_view = {10, 10};

// The distances are differences of positions. From sector 100 at (20, 40), sector 42 at (18, 43)
// is 20 - 18 = 2 north and 43 - 40 = 3 east, and sector 7 at (24, 28) is 4 south and 12 west.
const QueryCase query_cases[] = {
    {"the player's own sector",
     100,
     "100",
     "Sector 100 from here is Same Latitude: 0, Same Longitude: 0 parsecs\n",
     {20, 40}},
    {"two up and three right",
     100,
     "42",
     "Sector 42 from here is North: 2, East: 3 parsecs\n",
     {18, 43}},
    {"four down and twelve left",
     100,
     "7",
     "Sector 7 from here is South: 4, West: 12 parsecs\n",
     {24, 28}},
    {"leading blanks and a sign",
     100,
     " \t+42",
     "Sector 42 from here is North: 2, East: 3 parsecs\n",
     {18, 43}},
    {"digits end at the first other character",
     100,
     "7x3",
     "Sector 7 from here is South: 4, West: 12 parsecs\n",
     {24, 28}},
    {"the player's sector missing counts from the corner",
     555,
     "1",
     "Sector 1 from here is South: 49, East: 67 parsecs\n",
     {49, 67}},
    {"a missing sector", 100, "555", "\nNot Found\n", start_view},
    {"an empty answer asks for sector 0", 100, "", "\nNot Found\n", start_view},
    {"no digits", 100, "abc", "\nNot Found\n", start_view},
};

// Runs the query with capture on and gives back what went through the terminal window.
std::string run_query(pc::Headless& h, const std::function<void()>& before) {
    // The caller must have queued the typed text already, as this Enter has to come after it.
    h.key(pc::keystroke::enter);
    pc::RunResult result = h.run([&] {
        text_attr = 5;
        draw_frame(0, 0, 23, 78);
        before();
        // toggle_capture flips the state, so it is cleared first to be sure that the call turns
        // capture on. The setup in before has run by then and stays out of the capture.
        capturing = 0;
        toggle_capture();
        sector_distance_query();
        close_save_file();
    });
    EXPECT_FALSE(result.exhausted);
    return h.read_file("zn.sav");
}

using DistanceQuery = test_support::ProgramAtStart;

TEST_F(DistanceQuery, SaysWhereTheSectorLiesAndCentresTheWindowOnIt) {
    for (const QueryCase& c : query_cases) {
        SCOPED_TRACE(c.name);
        reset_program_state();
        map_test::set_map(distance_map());
        current_sector = c.current;
        set_incoming_line("ZN2 Command? ");
        pc::Headless h;
        h.type(c.typed);
        std::string shown = run_query(h, [] {
            open_map_window();
            draw_map_window(start_view.row, start_view.col);
        });
        // The typed text is echoed as it was given, blanks and tab included, and the incoming line
        // that the query interrupted is shown again after the answer.
        EXPECT_EQ(shown,
                  std::string("\nSector number ") + c.typed + "\n" + c.answer + "ZN2 Command? ");
        EXPECT_EQ(map_view.row, c.centred.row);
        EXPECT_EQ(map_view.col, c.centred.col);
        EXPECT_EQ(map_window_open, -1);
        EXPECT_EQ(h.sent(), "");
    }
}

TEST_F(DistanceQuery, WithTheWindowClosedOnlyAnswers) {
    map_test::set_map(distance_map());
    current_sector = 100;
    clear_incoming_line();
    pc::Headless h;
    h.type("42");
    // With no incoming line set, nothing may follow the answer.
    std::string shown = run_query(h, [] {});
    EXPECT_EQ(shown, "\nSector number 42\nSector 42 from here is North: 2, East: 3 parsecs\n");
    EXPECT_EQ(map_window_open, 0);
    EXPECT_EQ(map_view.row, -1);
    EXPECT_EQ(map_view.col, -1);
    EXPECT_EQ(h.cell(0, 5, 69).ch, ' ');
}

TEST_F(DistanceQuery, NotFoundLeavesTheWindowAsItWas) {
    map_test::set_map(distance_map());
    current_sector = 100;
    clear_incoming_line();
    pc::Headless h;
    h.type("555");
    run_query(h, [] {
        open_map_window();
        current_sector = 100;
        centre_on_current_sector();
    });
    // Centring puts map column 40, the last digit of 100, at screen column 69, so the 1 from
    // column 38 stands at 67. Both are still there after the failed query.
    EXPECT_EQ(h.cell(0, 5, 67).ch, '1');
    EXPECT_EQ(h.cell(0, 5, 69).ch, '0');
    EXPECT_EQ(h.cell(0, 5, 69).attr, 14);
}

} // namespace
