// The F1 capture file: exactly the bytes given to term_putc while capturing, unchanged, in the
// order given. The file is opened by the first F1 that turns capturing on, in the mode the
// command line chose ("wb" or "ab"), and stays open until shutdown: turning capture off only
// stops the writing, so a later F1 goes on writing to the same file. A file that refused a write
// (a full disk) is closed; the next F1 opens it again for appending, so what it holds stays.
#include "console/capture.h"

#include "common/settings.h"
#include "console/screen.h"
#include "console/std_output.h"
#include "console/term_window.h"
#include "platform/pc.h"

int16_t capturing = 0;
int save_file = -1;

namespace {

constexpr int16_t status_attr = 48;
constexpr int16_t status_row = 0;
constexpr int16_t status_col = 3;
// Both texts are 16 characters, so each exactly covers the other on the top line.
constexpr const char* status_saving = "(F1: SAVING    )";
constexpr const char* status_not_saving = "(F1: Not saving)";

void show_capture_status() {
    put_string_at(0, status_row, status_col, capturing ? status_saving : status_not_saving);
}

} // namespace

void reset_capture_state() {
    capturing = 0;
    save_file = -1;
}

bool capture_byte(uint8_t ch) {
    if (capturing == 0 || save_file < 0) return true;
    return pc::dos_write_byte(save_file, ch);
}

// A full disk or a vanished file would otherwise lose the rest of the log without a word. The
// file is closed (it holds what was written so far, and a later F1 opens it again to append);
// capturing goes off first, so the message itself is not sent to the file that just failed.
void stop_capture_after_write_error() {
    capturing = 0;
    if (save_file >= 0) pc::dos_close(save_file); // what the refused buffer held is lost anyway
    save_file = -1;
    // From now on the file is only ever added to, whatever mode the command line chose.
    settings.save_mode = "ab";
    const int16_t kept_attr = text_attr; // a local: the caller may be using the attribute slot
    text_attr = status_attr;
    term_putc(10); // start a line of its own unless the cursor already stands on a fresh one
    term_puts_line("Capture stopped: could not write save_file");
    show_capture_status();
    text_attr = kept_attr;
}

void toggle_capture() {
    capturing = capturing ? 0 : 1;
    save_text_attr();
    text_attr = status_attr;
    if (capturing && save_file < 0) {
        save_file = pc::dos_open(settings.save_file_name, settings.save_mode);
        if (save_file < 0) {
            capturing = 0;
            term_puts_line("Could not make save_file");
        }
    }
    show_capture_status();
    restore_text_attr();
}

// Closing flushes what is still buffered; a failure there loses the end of the log, so it is
// said on the error stream rather than passed over.
void close_save_file() {
    if (save_file < 0) return;
    const bool closed = pc::dos_close(save_file);
    save_file = -1;
    if (!closed) stderr_puts("\nCould not finish writing save_file\n");
}
