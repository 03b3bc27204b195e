// F5: a file sent to the remote side as if typed. One byte is in flight at a time: after each the
// upload waits for the far end's echo (or a key) and shows what came back, so the far end sets the
// pace. Received bytes go only to the window; no prompt is recognised meanwhile.
#include "modem/upload.h"

#include "common/ascii.h"
#include "common/incoming_line.h"
#include "console/keyboard.h"
#include "console/term_window.h"
#include "platform/pc.h"
#include "serial/serial_port.h"

namespace {

constexpr int16_t name_buffer_bytes = 80; // 79 characters and the terminator

void upper_case(char* text) {
    for (; *text; ++text) {
        if (*text >= 'a' && *text <= 'z') *text = char(*text - 'a' + 'A');
    }
}

void show_received() {
    while (serial_available()) term_putc(uint8_t(serial_read() & 0xFF));
}

// Sends the file's bytes, each once and nothing after the last; false when the file could not be
// read to its end. The end test looks ahead, so a read error may show there as well.
bool send_file(int handle) {
    while (!pc::dos_at_end(handle)) {
        const int byte = pc::dos_read_byte(handle);
        if (byte < 0) break;
        serial_send(int16_t(byte));
        // A waiting key is not read: it ends this wait and every later one, so the rest goes out
        // unpaced and game mode handles the key afterwards.
        while (!serial_available() && !key_available()) {
        }
        show_received();
    }
    return !pc::dos_read_failed(handle);
}

} // namespace

void upload_text_file() {
    char name[name_buffer_bytes];
    term_putc(line_feed);
    term_puts("File to send: ");
    read_line(name, name_buffer_bytes);
    upper_case(name);
    const int handle = pc::dos_open(name, "rb");
    if (handle < 0) {
        term_puts_line("Could not Find");
        term_puts(incoming_line);
        return;
    }
    const bool whole = send_file(handle);
    pc::dos_close(handle);
    if (!whole) term_puts_line("Upload stopped: could not read the file");
    // The remote side's unfinished line, normally the prompt showing before F5.
    term_puts(incoming_line);
}
