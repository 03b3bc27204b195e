// The scanner over work_line, and the reading of one map file line into it.
#include "common/tokens.h"

#include "common/incoming_line.h"
#include "platform/pc.h"

namespace {

constexpr int token_capacity = int(sizeof token) - 1;
constexpr int work_capacity = int(sizeof work_line) - 1;

// The character at a position of work_line; past the buffer's end the line has ended.
uint8_t work_char(int position) {
    if (position < 0 || position >= work_capacity) return 0;
    return uint8_t(work_line[position]);
}

bool is_digit(uint8_t ch) {
    return ch >= '0' && ch <= '9';
}

bool ends_line(uint8_t ch) {
    return ch == 0 || ch == '\n';
}

// Moves scan_cursor to the first character for which wanted holds; false when the line ends first.
template <typename Predicate>
bool skip_until(Predicate wanted) {
    for (;;) {
        uint8_t ch = work_char(scan_cursor);
        if (wanted(ch)) return true;
        if (ends_line(ch)) return false;
        ++scan_cursor;
    }
}

// Copies the run of characters for which belongs holds into token, cut at its capacity.
template <typename Predicate>
void take_run(Predicate belongs) {
    int length = 0;
    for (uint8_t ch = work_char(scan_cursor); belongs(ch); ch = work_char(++scan_cursor)) {
        if (length < token_capacity) token[length++] = char(ch);
    }
    token[length] = '\0';
}

} // namespace

int16_t is_separator(uint8_t ch) {
    return (ch == 0 || ch == '\t' || ch == '\n' || ch == ' ' || ch == ',') ? -1 : 0;
}

int16_t next_number_token() {
    token[0] = '\0';
    if (!skip_until(is_digit)) return 0;
    take_run(is_digit);
    return -1;
}

int16_t next_word_token() {
    token[0] = '\0';
    auto in_word = [](uint8_t ch) { return is_separator(ch) == 0; };
    if (!skip_until(in_word)) return 0;
    take_run(in_word);
    return -1;
}

int16_t token_value() {
    uint16_t value = 0;
    for (const char* digit = token; *digit >= '0' && *digit <= '9'; ++digit) {
        value = uint16_t(value * 10u + unsigned(*digit - '0'));
    }
    return int16_t(value);
}

int16_t read_map_line(int handle) {
    const size_t length = pc::dos_read_line(handle, work_line, size_t(work_capacity));
    work_line[length] = '\0';
    scan_cursor = 0;
    return int16_t(length);
}
