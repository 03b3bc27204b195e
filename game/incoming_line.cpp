// The line now arriving from the remote side, and the tolerant comparison that recognises the
// game's texts in it.
#include "common/incoming_line.h"

#include <cstring>

#include "common/ascii.h"

char incoming_line[200] = {};
char work_line[200] = {};
char token[100] = {};
int16_t scan_cursor = 0;
int16_t quiet = 0;

namespace {

// The length of incoming_line as note_incoming last left it, so a received byte is appended
// without counting the line again. Every change of the line goes through the functions here; a
// line emptied or cut at its end some other way is still found (its first or last character is
// then NUL, or the NUL has moved) and counted afresh.
size_t incoming_length = 0;

[[gnu::noinline, gnu::cold]] size_t counted_incoming_length() {
    return strnlen(incoming_line, sizeof incoming_line - 1);
}

size_t current_incoming_length() {
    const size_t n = incoming_length;
    const bool holds = incoming_line[n] == '\0' &&
                       (n == 0 || (incoming_line[0] != '\0' && incoming_line[n - 1] != '\0'));
    return holds ? n : counted_incoming_length();
}

} // namespace

void clear_incoming_line() {
    incoming_line[0] = '\0';
    incoming_length = 0;
}

void cut_incoming_line(size_t length) {
    if (length >= current_incoming_length()) return;
    incoming_line[length] = '\0';
    incoming_length = length;
}

void set_incoming_line(const char* text) {
    incoming_length = strnlen(text, sizeof incoming_line - 1);
    memcpy(incoming_line, text, incoming_length);
    incoming_line[incoming_length] = '\0';
}

void reset_incoming_line_state() {
    incoming_length = 0;
    memset(incoming_line, 0, sizeof incoming_line);
    memset(work_line, 0, sizeof work_line);
    memset(token, 0, sizeof token);
    scan_cursor = 0;
    quiet = 0;
}

const char* const command_prompt = "ZN2 Command? ";
const char* const computer_prompt = "Computer Operation? ";
const char* const port_sector_prompt = "What sector number is the port in? ";

namespace {

// The game's lines fit the 80-column screen; a longer run without LF is noise or a runaway, and
// starting afresh keeps the line in step with what stands on screen.
constexpr size_t longest_line = 80;

constexpr uint8_t bs = 8;

// How many of the first count characters of a and b differ.
int differences(const char* a, const char* b, size_t count) {
    int differing = 0;
    for (size_t i = 0; i < count; ++i) {
        if (a[i] != b[i]) ++differing;
    }
    return differing;
}

} // namespace

void note_incoming(uint8_t ch) {
    size_t length = current_incoming_length();
    if (length >= longest_line) length = 0;
    if (ch == line_feed) {
        incoming_line[0] = '\0';
        length = 0;
    } else if (ch == bs) {
        if (length > 0) incoming_line[--length] = '\0';
    } else if (ch != 0) {
        // A NUL is the line's own terminator and cannot be part of its text: it changes nothing.
        incoming_line[length] = char(ch);
        incoming_line[++length] = '\0';
    }
    incoming_length = length;
}

int16_t prompt_match(const char* text, const char* pattern) {
    size_t length = strlen(text);
    if (length != strlen(pattern)) return 0;
    return differences(text, pattern, length) <= 1 ? -1 : 0;
}

int16_t line_is(const char* prompt) {
    // The same as comparing the prompt with a copy of the line cut at the prompt's length: a line
    // shorter than the prompt never matches, a longer one matches when its beginning does. The
    // reaction chain asks this of every line, so the line and the prompt are walked once,
    // together, and the walk ends as soon as the answer is known.
    int differing = 0;
    for (size_t i = 0; prompt[i] != '\0'; ++i) {
        if (i >= sizeof incoming_line || incoming_line[i] == '\0') return 0; // a shorter line
        if (incoming_line[i] != prompt[i] && ++differing > 1) return 0;
    }
    return -1;
}
