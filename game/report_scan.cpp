// The formatted reading of report lines.
#include "game/report_scan.h"

namespace {

// White space as a formatted scan knows it.
bool is_space(char ch) {
    return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\v' || ch == '\f' || ch == '\r';
}

bool is_digit(char ch) {
    return ch >= '0' && ch <= '9';
}

} // namespace

void ReportScan::skip_space() {
    while (is_space(*at_)) ++at_;
}

bool ReportScan::literal(const char* text) {
    // Matching runs on a copy of the cursor, so a mismatch leaves at_ where it was; a line that
    // ends early fails too, its NUL differing from the text's character.
    const char* from = at_;
    for (; *text != '\0'; ++text, ++from) {
        if (*from != *text) return false;
    }
    at_ = from;
    return true;
}

bool ReportScan::word(char* word, size_t size) {
    skip_space();
    if (*at_ == '\0') return false;
    size_t length = 0;
    for (; *at_ != '\0' && !is_space(*at_); ++at_) {
        // One byte is kept for the NUL, so size must be at least 1: with size 4, "Selling" is
        // stored as "Sel".
        if (length + 1 < size) word[length++] = *at_;
    }
    word[length] = '\0';
    return true;
}

bool ReportScan::number(int16_t& value) {
    skip_space();
    const char* from = at_;
    bool negative = *from == '-';
    if (*from == '-' || *from == '+') ++from;
    // A sign with no digit after it fails with at_ still on the sign and value untouched.
    if (!is_digit(*from)) return false;
    uint16_t magnitude = 0;
    // Wraps modulo 65536: 70000 gives 4464, and 40000 becomes -25536 in the int16_t result.
    for (; is_digit(*from); ++from) magnitude = uint16_t(magnitude * 10u + unsigned(*from - '0'));
    at_ = from;
    value = int16_t(negative ? uint16_t(0u - magnitude) : magnitude);
    return true;
}
