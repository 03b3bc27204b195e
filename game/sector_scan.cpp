// The sector scan: 'S' and the sector number to the computer, then the scan's lines read
// unechoed. The digest shows the sector line, "... ", and each further line that says something,
// up to the computer prompt.
#include <cstring>

#include "common/ascii.h"
#include "common/incoming_line.h"
#include "common/program.h"
#include "common/tokens.h"
#include "console/keyboard.h"
#include "console/term_window.h"
#include "game/port_report.h"
#include "game/pumps.h"
#include "game/send_text.h"
#include "serial/serial_port.h"

namespace {

// Whole lines of a scan that say nothing worth showing.
constexpr const char* silent_lines[] = {
    "Port   None",
    "Other Ships",
    "*NOTE* New command letters",
    "Fighters defending sector",
    "   None",
    "[Sensors Deactivated]",
};

bool is_silent(const char* line) {
    if (prompt_match(line, computer_prompt) || prompt_match(line, "")) return true;
    for (const char* silent : silent_lines) {
        if (prompt_match(line, silent)) return true;
    }
    return false;
}

// Waits for the first line of the answer: true for a sector line, false for a refusal.
bool wait_for_sector_line() {
    for (;;) {
        if (serial_available()) {
            note_incoming(uint8_t(serial_read()));
            if (line_is("You ")) return false;
            if (line_is("Sector ")) return true;
        }
        if (key_available()) {
            uint8_t ch = uint8_t(read_key() & 0xFF);
            if (ch == key::esc) shutdown();
            serial_send(ch);
        }
    }
}

} // namespace

void scan_sector(int32_t sector) {
    send_text("S\r");
    if (!wait_for_prompt("Scan which sector? ")) return;
    send_number_line(sector);
    if (!wait_for_sector_line()) return;
    read_reply_line();
    term_puts(incoming_line);
    if (!next_number_token()) return;
    term_puts("... ");
    for (;;) {
        if (pump_once()) {
            term_puts(incoming_line);
            return;
        }
        size_t length = strlen(incoming_line);
        if (length > 0 && uint8_t(incoming_line[length - 1]) == carriage_return) {
            cut_incoming_line(length - 1);
            if (!is_silent(incoming_line)) term_puts_line(incoming_line);
        }
        if (prompt_match(incoming_line, computer_prompt)) return;
    }
}
