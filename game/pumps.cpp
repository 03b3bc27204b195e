// The receive loops of the automations. Each pass looks once at the line and once at the
// keyboard, so the game's text keeps flowing and the player keeps control while an automation
// waits for the game.
#include "game/pumps.h"

#include <cstring>

#include "common/ascii.h"
#include "common/command_keys.h"
#include "common/incoming_line.h"
#include "console/keyboard.h"
#include "console/term_window.h"
#include "serial/serial_port.h"

namespace {

// Takes the waiting received byte and shows it, unless quiet.
uint8_t take_received() {
    uint8_t ch = uint8_t(serial_read());
    if (!quiet) term_putc(ch);
    return ch;
}

// The player's break key: what has arrived of the line is shown, so the player sees where the
// exchange stood.
void show_break() {
    term_puts(incoming_line);
}

} // namespace

int16_t pump_once() {
    if (serial_available()) note_incoming(take_received());
    if (key_available()) {
        uint16_t key = read_key();
        if (key == key::ctrl_b) {
            show_break();
            return -1;
        }
        command_key(key);
    }
    return 0;
}

int16_t wait_for_prompt(const char* prompt) {
    for (;;) {
        if (serial_available()) {
            note_incoming(take_received());
            // Tested only as a byte arrives: the prompt must make up the whole line so far.
            if (prompt_match(incoming_line, prompt)) return -1;
        }
        if (key_available()) {
            uint16_t key = read_key();
            if (key == key::ctrl_b) {
                show_break();
                return 0;
            }
            command_key(key);
        }
    }
}

int16_t read_reply_line() {
    for (;;) {
        if (serial_available()) {
            uint8_t ch = take_received();
            if (ch == carriage_return) {
                // The CR ends the reply but is kept out of both lines.
                memcpy(work_line, incoming_line, sizeof work_line);
                scan_cursor = 0;
                return -1;
            }
            note_incoming(ch);
        }
        if (key_available()) {
            // Here keys are typed to the game as they are: an extended key sends its zero low byte.
            uint8_t ch = uint8_t(read_key() & 0xFF);
            if (ch == key::ctrl_b) return 0;
            serial_send(ch);
        }
    }
}
