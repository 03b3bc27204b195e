// Game mode. The screen holds the terminal window, the status line over its frame and, once the
// player's sector is known, the map window. Every received byte is shown and kept in
// incoming_line; on the CR that ends a line the reaction chain looks at the line's beginning and
// hands it to the automation it belongs to. Keys go to the command keys, the mouse to the mouse
// actions.
#include "game/game_mode.h"
#include "common/banner.h"

#include <cstring>

#include "common/ascii.h"
#include "common/command_keys.h"
#include "common/incoming_line.h"
#include "common/program.h"
#include "common/tokens.h"
#include "console/keyboard.h"
#include "console/mouse.h"
#include "console/screen.h"
#include "console/std_output.h"
#include "console/term_window.h"
#include "game/auto_map.h"
#include "game/haggle.h"
#include "game/mouse_actions.h"
#include "game/send_text.h"
#include "map/map_view.h"
#include "serial/serial_port.h"

int16_t current_sector = 0;

void reset_game_state() {
    current_sector = 0;
}

namespace {

constexpr int16_t frame_attr = 5;
constexpr int16_t status_attr = 48;
constexpr int16_t banner_attr = 10;
constexpr int16_t remote_text_attr = 2;

constexpr const char* status_line = " (F1: Not saving) (F2: Edit) (F3,F4: Map) (ESC: EXIT) ";
constexpr const char* banner_lines[] = {banner_title, banner_attribution, banner_location,
                                        banner_esc_hint};

// The command prompt and the letter typed after it: a move or a display brings a sector display.
void react_command_line() {
    uint8_t letter = uint8_t(incoming_line[strlen(command_prompt)]);
    if (letter >= 'a' && letter <= 'z') letter = uint8_t(letter - 'a' + 'A');
    if (letter == 'M' || letter == 'D') auto_map_sector();
}

// The first line naming the player's sector: the map window opens there, and the game gets the
// fixed opening command "C P 1 X" and CR.
void react_first_sector() {
    open_map_window();
    memcpy(work_line, incoming_line, sizeof work_line);
    scan_cursor = 0;
    if (next_number_token()) current_sector = token_value();
    centre_on_current_sector();
    send_text("C P 1 X\r");
}

enum class Known { any, no_sector, sector };

struct Reaction {
    const char* beginning;
    Known when;
    void (*act)();
};

// Tried in order; only the first that holds acts. "We'll take them!" stands before the port's
// price lines ("We'll ..."), so an accepted deal is never taken for a new price.
constexpr Reaction reactions[] = {
    {"ZN2 Command?", Known::any, react_command_line},
    {"\"Your Offer?\" ", Known::any, note_offer},
    {"\"We'll take them!\" ", Known::any, show_profit},
    {"\"We are buying ", Known::any, [] { start_haggle(true); }},
    {"\"We are selling ", Known::any, [] { start_haggle(false); }},
    {"\"How many holds of Ore ", Known::any, [] { note_commodity(Commodity::ore); }},
    {"\"How many holds of Orga", Known::any, [] { note_commodity(Commodity::organics); }},
    {"\"How many holds of Equi", Known::any, [] { note_commodity(Commodity::equipment); }},
    {"\"We'll", Known::any, note_port_offer},
    {"\"Our f", Known::any, note_port_offer},
    {"Returning to", Known::any, [] { terminal_mode = -1; }},
    {"Sector ", Known::no_sector, react_first_sector},
    {"NO CARRIER\r", Known::sector, [] { shutdown(); }},
};

bool applies(Known when) {
    switch (when) {
    case Known::no_sector: return current_sector == 0;
    case Known::sector: return current_sector != 0;
    case Known::any: break;
    }
    return true;
}

void react_to_line() {
    for (const Reaction& reaction : reactions) {
        if (applies(reaction.when) && line_is(reaction.beginning)) {
            reaction.act();
            return;
        }
    }
}

void enter_game_screen() {
    reset_video_mode();
    text_attr = frame_attr;
    draw_frame(0, 0, 23, 78);
    text_attr = status_attr;
    put_string_at(0, 0, 2, status_line);
    text_attr = banner_attr;
    for (const char* line : banner_lines) term_puts_line(line);
    text_attr = remote_text_attr;
    clear_incoming_line();
    mouse_show();
}

void game_mode_pass() {
    quiet = 0;
    mouse_actions();
    if (serial_available()) {
        uint8_t ch = uint8_t(serial_read());
        mouse_hide();
        term_putc(ch);
        note_incoming(ch);
        if (ch == carriage_return) react_to_line();
        mouse_show();
    }
    if (key_available()) command_key(read_key());
}

void leave_game_screen() {
    mouse_hide();
    reset_video_mode();
    // Terminal mode begins with the line that ended game mode, as plain text.
    stdout_write(incoming_line, strlen(incoming_line));
}

} // namespace

void game_mode_loop() {
    enter_game_screen();
    while (!terminal_mode) game_mode_pass();
    leave_game_screen();
}
