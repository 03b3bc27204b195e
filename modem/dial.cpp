// Dialling and the watch for the connection. The modem's replies are read a byte at a time: its
// numeric result codes are single characters, and its verbose lines are judged at their CR with
// the tolerant prompt match, so one garbled character does not hide a CONNECT.
#include "modem/dial.h"

#include "common/ascii.h"
#include "common/incoming_line.h"
#include "common/program.h"
#include "common/settings.h"
#include "console/keyboard.h"
#include "console/std_output.h"
#include "serial/serial_port.h"
#include "serial/ticks.h"

namespace {

constexpr uint8_t esc = 27;
constexpr uint8_t blank = ' ';
// A modem takes commands at its own pace; a pause before each character keeps it from missing
// one, and the command's echo arrives meanwhile.
constexpr uint16_t pause_before_char_ticks = 5;
constexpr uint16_t pause_between_drains_ticks = 5;
constexpr uint16_t pause_between_bells_ticks = 4;

char upper(char ch) {
    return ch >= 'a' && ch <= 'z' ? char(ch - 'a' + 'A') : ch;
}

// Numeric result codes: 1 is CONNECT and 5 CONNECT 1200 (so a two-digit code beginning with 1
// counts at its first digit); 3 is NO CARRIER.
bool connect_code(uint8_t ch) {
    return ch == '1' || ch == '5';
}
constexpr uint8_t no_carrier_code = '3';

// The bell rings until a key is pressed, so the user can walk away while the program redials.
// The key is left for terminal mode.
void sound_alarm() {
    while (!key_available()) {
        ring_bell();
        delay_ticks(pause_between_bells_ticks);
        drain_to_console();
    }
}

} // namespace

void send_slowly(const char* text) {
    for (; *text; ++text) {
        delay_ticks(pause_before_char_ticks);
        serial_send(uint8_t(upper(*text)));
    }
}

void drain_to_console() {
    while (serial_available()) stdout_putc(uint8_t(serial_read() & 0xFF));
}

void dial() {
    for (char* ch = settings.phone_number; *ch; ++ch) *ch = upper(*ch);
    if (settings.phone_number[0] == '\0') return;
    stdout_puts("\nDialing...");
    send_slowly(settings.pulse ? "ATDP" : "ATD");
    send_slowly(settings.phone_number);
    send_slowly("\r");
    // The command's echo goes to the console and is never read as a result code.
    drain_to_console();
    delay_ticks(pause_between_drains_ticks);
    drain_to_console();
}

void wait_for_connection() {
    if (settings.phone_number[0] == '\0') {
        stdout_puts("Ready for modem dial commands!\n");
        stdout_puts("(Typically 'ATDxxx-xxxx')\n\n>");
        return;
    }
    dial();
    for (;;) {
        if (serial_available()) {
            const uint8_t ch = uint8_t(serial_read() & 0xFF);
            stdout_putc(ch);
            note_incoming(ch);
            if (connect_code(ch)) {
                sound_alarm();
                return;
            }
            if (ch == no_carrier_code) dial();
            if (ch == carriage_return) {
                if (prompt_match(incoming_line, "CONNECT 1200\r") ||
                    prompt_match(incoming_line, "CONNECT\r")) {
                    sound_alarm();
                    return;
                }
                if (prompt_match(incoming_line, "NO CARRIER\r")) dial();
            }
        }
        if (key_available()) {
            const uint8_t key = uint8_t(read_key() & 0xFF);
            if (key == esc) {
                serial_send(blank); // a dialling modem gives up the call at any character
                shutdown();
            }
            serial_send(key); // the wait is over; an extended key sends a zero byte
            return;
        }
    }
}
