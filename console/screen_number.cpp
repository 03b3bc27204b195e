// The number under the pointer: the run of decimal digits on page 0 that covers the pointer's
// cell, or begins just right of it. Callers hide the pointer first, since its glyph stands in
// text memory over the cell it points at.
#include <cstdint>

#include "console/mouse.h"
#include "console/screen.h"
#include "platform/pc.h"

namespace {

constexpr int16_t pixels_per_cell = 8;
// The digit buffer holds 20 bytes with its terminating zero, so at most 19 digits are read.
constexpr int max_digits = 19;
constexpr int16_t last_col = pc::screen_cols - 1;

bool digit_at(int16_t row, int16_t col) {
    const uint8_t ch = static_cast<uint8_t>(screen_char_at(row, col) & 0x00FF);
    return ch >= '0' && ch <= '9';
}

} // namespace

int32_t pick_screen_number() {
    const int16_t col = static_cast<int16_t>(mouse_x / pixels_per_cell);
    const int16_t row = static_cast<int16_t>(mouse_y / pixels_per_cell);
    if (row < 0 || row >= pc::screen_rows || col < 0 || col > last_col) return 0;

    // Walk left to the first digit of the run; a non-digit cell makes the run start right of it.
    int16_t start = col;
    while (digit_at(row, start) && start > 0) --start;
    if (!digit_at(row, start)) ++start;

    char digits[max_digits + 1];
    int count = 0;
    for (int16_t c = start; c <= last_col && count < max_digits && digit_at(row, c); ++c) {
        digits[count++] = static_cast<char>(screen_char_at(row, c) & 0x00FF);
    }
    digits[count] = '\0';

    // A run too large for 32 bits names no sector or figure on screen: it gives 0 rather than a
    // wrapped value that could send the player to an unrelated sector.
    int64_t value = 0;
    for (int i = 0; i < count; ++i) {
        value = value * 10 + (digits[i] - '0');
        if (value > INT32_MAX) return 0;
    }
    return static_cast<int32_t>(value);
}
