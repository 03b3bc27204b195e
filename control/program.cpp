// The entry point: start-up in its fixed order, then the mode loop; and terminal mode, the plain
// pass-through that runs until the game's welcome line or F4.
#include "control/program.h"
#include "common/ascii.h"
#include "common/banner.h"
#include "common/fatal_error.h"
#include "common/incoming_line.h"
#include "common/settings.h"
#include "console/keyboard.h"
#include "console/mouse.h"
#include "console/screen.h"
#include "console/std_output.h"
#include "console/term_window.h"
#include "game/game_mode.h"
#include "map/map_rescue.h"
#include "map/map_store.h"
#include "map/map_view.h"
#include "modem/dial.h"
#include "platform/pc.h"
#include "serial/serial_port.h"
#include "serial/ticks.h"

int16_t terminal_mode = 0;

void reset_mode_state() {
    terminal_mode = 0;
}

namespace {

constexpr const char* welcome_line = "              Welcome to Zentarium";
constexpr const char* no_carrier_line = "NO CARRIER\r";

constexpr const char* banner_head[] = {banner_title, banner_attribution, banner_location};

struct ParitySuffix {
    int16_t parity;
    const char* text;
};
constexpr ParitySuffix parity_suffixes[] = {{3, ", even parity.\n"}, {1, ", odd parity.\n"}};

void print_banner() {
    for (const char* line : banner_head) {
        stdout_puts(line);
        stdout_puts("\n");
    }
    // The number as typed: 1250 stays 1250 though the line runs at 1200.
    stdout_printf("Connected to COM%d at %u baud", settings.com_port, unsigned(settings.baud));
    const char* suffix = ".\n";
    for (const ParitySuffix& p : parity_suffixes) {
        if (settings.parity == p.parity) suffix = p.text;
    }
    stdout_puts(suffix);
    stdout_puts("\n");
    stdout_puts(banner_esc_hint);
    stdout_puts("\n");
}

// Wires the chosen port to what LINE: names, then programs it. A line that cannot be had ends the
// program with the platform's own reason; the tick and break go back first, as at any other end.
void open_serial_line() {
    if (const char* failure = pc::wire_com_port(settings.com_port, settings.line)) {
        unhook_tick();
        unhook_break();
        fatal_error("%s", failure);
    }
    serial_open();
}

void reset_start_up_state() {
    capturing = 0;
    save_file = -1;
    map_view = MapPosition{};
}

} // namespace

void navigor_main(int argc, char** argv) {
    reset_start_up_state();
    parse_command_line(argc, argv);
    load_map();
    check_map_file(); // said now, before the screen is taken
    stdout_puts("Hooking to Mouse Driver...");
    mouse_reset();
    mouse_set_text_cursor();
    hook_break();
    hook_tick();
    open_serial_line();
    reset_video_mode();
    print_banner();
    clear_incoming_line();
    wait_for_connection();
    clear_incoming_line();
    terminal_mode = -1;
    for (;;) {
        if (terminal_mode)
            terminal_mode_loop();
        else
            game_mode_loop();
    }
}

void terminal_mode_loop() {
    // The flag is tested once a pass: a pass that clears it still runs to its end.
    while (terminal_mode) {
        mouse_poll();
        // A held button keeps sending: a quick way through "press Return" screens.
        if (mouse_left_down || mouse_right_down) serial_send(carriage_return);
        if (serial_available()) {
            const uint8_t ch = uint8_t(serial_read() & 0xFF);
            stdout_putc(ch);
            note_incoming(ch);
            if (ch == carriage_return) {
                if (line_is(welcome_line)) terminal_mode = 0;
                if (line_is(no_carrier_line)) shutdown();
            }
        }
        if (key_available()) {
            const uint16_t key = read_key();
            if (key == key::f4)
                terminal_mode = 0;
            else if (key == key::esc)
                shutdown();
            else
                serial_send(int16_t(key & 0xFF)); // an extended key sends a zero byte
        }
    }
}
