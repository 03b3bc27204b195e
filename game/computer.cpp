// Entering and leaving the game's on-board computer.
#include "common/incoming_line.h"
#include "common/program.h"
#include "console/keyboard.h"
#include "console/term_window.h"
#include "game/port_report.h"
#include "game/pumps.h"
#include "game/send_text.h"
#include "serial/serial_port.h"

namespace {

constexpr const char* malfunction = "** I'm Sorry, my computer banks have malfunctioned **\r";

} // namespace

int16_t enter_computer() {
    send_text("c\r");
    for (;;) {
        if (serial_available()) note_incoming(uint8_t(serial_read()));
        if (key_available()) {
            uint16_t key = read_key();
            if (key == key::esc) shutdown();
            if (key == key::ctrl_b) return 0;
            serial_send(int16_t(key & 0xFF));
        }
        // Both tests on every pass: the answer may already stand in the line.
        if (line_is(malfunction)) {
            term_puts(incoming_line);
            return 0;
        }
        if (line_is(computer_prompt)) return -1;
    }
}

void leave_computer() {
    send_text("x\r");
    quiet = -1;
    if (!wait_for_prompt(command_prompt)) return;
    // The prompt arrived unechoed: show it, so the player sees where the game stands.
    term_puts(incoming_line);
}
