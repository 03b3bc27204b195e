// Keyboard and line input. Every wait for a key is a busy poll of the DOS input status, which is
// also where DOS notices a Ctrl-C and raises the break (the program's orderly shutdown).
#include "console/keyboard.h"

#include <cassert>

#include "common/ascii.h"
#include "console/term_window.h"
#include "platform/pc.h"

int16_t shift_flags = 0;

namespace {
constexpr uint8_t input_waiting = 255;
constexpr uint8_t backspace = 8;
constexpr uint8_t blank = 32;
} // namespace

void reset_keyboard_state() {
    shift_flags = 0;
}

int16_t key_available() {
    return pc::dos_input_status() == input_waiting ? -1 : 0;
}

// An ordinary key is its character code alone; an extended key (character code 0) is its scan
// code times 256.
uint16_t read_key() {
    while (key_available() == 0) {
    }
    const uint16_t keystroke = pc::bios_read_key();
    const uint16_t character = keystroke & 0x00FF;
    return character != 0 ? character : keystroke;
}

// The one line editor. Every key is taken by its low byte, so an extended key is stored as a
// zero byte (and echoed as code 0's blank glyph): a caller reading a zero-terminated string sees
// the line end there. A full line ignores further keys silently until Enter.
void read_line(char* buffer, int16_t size) {
    assert(buffer != nullptr && size > 0);
    int16_t taken = 0;
    for (;;) {
        const uint8_t ch = static_cast<uint8_t>(read_key() & 0x00FF);
        if (ch == backspace) {
            if (taken > 0) {
                // Back, overwrite with a blank, back again: the cursor ends on the freed cell.
                term_putc(backspace);
                term_putc(blank);
                term_putc(backspace);
                --taken;
            }
        } else if (ch == carriage_return) {
            buffer[taken] = '\0';
            break;
        } else if (taken < size - 1) {
            buffer[taken] = static_cast<char>(ch);
            ++taken;
            term_putc(ch);
        }
    }
    term_putc(line_feed);
}

void read_shift_flags() {
    shift_flags = static_cast<int16_t>(pc::bios_shift_flags() & 0x00FF);
}
