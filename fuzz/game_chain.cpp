// The game's reaction chain on the headless PC: received text through the serial driver into
// game mode (prompt matching, the first sector, auto-mapping of sector displays, the haggling
// assistant, port reports, the way back to terminal mode and on), the text cut into arrivals at
// points the input chooses. The first byte sets AUTOMAP and BARGAIN, and whether mouse clicks
// (on cells the cuts choose, any button, with or without Shift) come between the arrivals, which
// is how the player asks for port reports and scans. Besides the sanitizers'
// checks: the map keeps its rows and their lengths (the automations overwrite characters, never a
// line end); the program sends the game nothing but printable characters and CR; and while game
// mode holds the screen, the terminal window's frame stands and its cursor stays inside.
//
// The harness is made once. Each input finds a fresh machine in the same scratch folder (emptied)
// and the program's state as a fresh process has it (both put back at the end of the input before),
// and gets a map cut from the template made at the start.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "common/incoming_line.h"
#include "common/program_state.h"
#include "common/settings.h"
#include "console/mouse.h"
#include "console/term_window.h"
#include "control/program.h"
#include "fuzz/support/check.h"
#include "fuzz/support/fresh_pc.h"
#include "fuzz/support/splits.h"
#include "game/game_mode.h"
#include "map/map_store.h"
#include "platform/headless/headless.h"
#include "platform/pc.h"
#include "platform/pc/io_ports.h"
#include "platform/pc/machine.h"
#include "serial/serial_port.h"
#include "serial/ticks.h"

namespace {

constexpr uint8_t double_vertical = 186;
constexpr uint8_t double_horizontal = 205;

std::unique_ptr<pc::Headless> harness;
char template_map[map_rows][map_row_bytes];
bool in_game_mode = false; // game mode's screen is up (drawn before the loop first polls)
// Where the program's reading of its receive ring stood at the harness's last look.
int ring_read_at_look = -1;

[[noreturn]] void connected_program() {
    mouse_reset();
    mouse_set_text_cursor();
    hook_break();
    hook_tick();
    pc::wire_com_port(settings.com_port, settings.line);
    serial_open();
    for (;;) {
        in_game_mode = !terminal_mode;
        if (terminal_mode)
            terminal_mode_loop();
        else
            game_mode_loop();
    }
}

void check_map() {
    for (int row = 0; row < map_rows; ++row) {
        const size_t length = strnlen(map_lines[row], map_row_bytes);
        FUZZ_CHECK(length == strnlen(template_map[row], map_row_bytes), "rows keep their length");
        FUZZ_CHECK(length == 0 || map_lines[row][length - 1] == template_map[row][length - 1],
                   "and their line end");
    }
}

void check_game_screen(const pc::Headless& h) {
    FUZZ_CHECK(h.stored_cell(0, 23, 0).ch == 200 && h.stored_cell(0, 23, 78).ch == 188, "corners");
    for (int col = 1; col < 78; ++col)
        FUZZ_CHECK(h.stored_cell(0, 23, col).ch == double_horizontal, "the frame's bottom");
    for (int row = 1; row < 23; ++row) {
        FUZZ_CHECK(h.stored_cell(0, row, 0).ch == double_vertical, "the frame's left side");
        if (row > 10) FUZZ_CHECK(h.stored_cell(0, row, 78).ch == double_vertical, "right side");
    }
    const TermWindow& w = term_window;
    FUZZ_CHECK(w.row >= 1 && w.row <= 22 && w.col >= 2 && w.col <= 78, "the cursor inside");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    harness = fuzz::make_harness();
    // The program has taken what came once the serial driver's ring is empty, or it has stopped
    // taking it: it read nothing from the ring since the look before while it only polled (the
    // full map and the map editor wait for a key or a button, not for the line).
    harness->move_on_when_taken([] {
        const bool read_nothing = rx_tail == ring_read_at_look;
        ring_read_at_look = rx_tail;
        return rx_head == rx_tail || read_nothing;
    });
    reset_program_state();
    harness->run([] {
        create_map_template();
        load_map();
    });
    // The 25 rows of INITMAP's grid around sector 1 (row 49): the whole chain plays on it, near
    // its edges more often, and the map's search and save, which every sector display and the
    // shutdown make, cost a quarter of the full grid's.
    memset(template_map, 0, sizeof template_map);
    memcpy(template_map, map_lines[37], 25 * sizeof map_lines[0]);
    fuzz::make_fresh(*harness);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    pc::Headless& h = *harness;
    const fuzz::FreshAtTheEnd fresh(h);
    h.machine().io().set_logging(false);
    h.tick_wait_limit_ms(1000);
    in_game_mode = false;
    ring_read_at_look = -1;
    settings.automap = data[0] & 1 ? -1 : 0;
    settings.bargain = data[0] & 2 ? -1 : 0;
    const bool clicks = data[0] & 4;
    memcpy(map_lines, template_map, sizeof map_lines);

    // Opening the port drains what the line holds at that moment, so the game speaks after it.
    h.wait_ms(50);
    fuzz::Splits splits(data[1]);
    const std::string text(reinterpret_cast<const char*>(data + 2), size - 2);
    // The text arrives in a few pieces, cut after line ends: the program takes every arrival as
    // an idle program does (it drains what came, then waits), and that wait is most of its cost.
    size_t from = 0;
    for (size_t at = 0; at < text.size(); ++at) {
        const bool line_end = text[at] == '\n' || at + 1 == text.size();
        if (!line_end || (at + 1 < text.size() && splits.below(8) != 0)) continue;
        h.receive(text.substr(from, at + 1 - from));
        from = at + 1;
        if (splits.below(2) == 0) h.wait_ms(double(splits.below(200)));
        if (clicks && splits.below(2) == 0) {
            static constexpr uint16_t buttons[] = {1, 2, 4};
            h.wait_ms(20).click(1 + int(splits.below(22)), 2 + int(splits.below(76)),
                                buttons[splits.below(3)], splits.below(2) ? 0x02 : 0);
        }
    }

    const pc::RunResult result = h.run(connected_program);
    check_map();
    for (const char ch : h.sent())
        FUZZ_CHECK(ch == '\r' || (ch >= 0x20 && ch < 0x7F), "only printable characters and CR");
    if (!result.exited && in_game_mode && terminal_mode == 0) check_game_screen(h);
    return 0;
}
