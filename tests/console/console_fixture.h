// Shared set-up for the console tests: the game-mode window as game mode draws it, and the
// console's globals put back to their start values between the rows of a table.
#pragma once

#include <string>

#include "console/screen.h"
#include "console/term_window.h"
#include "map/map_view.h"
#include "platform/headless/headless.h"

namespace console_test {

inline constexpr int16_t frame_attr = 5;
inline constexpr int16_t remote_attr = 2;

// Game mode's layout: a cleared screen, the terminal frame in magenta, remote text in green,
// the map window closed and capture off.
inline void open_game_window() {
    set_video_mode(3);
    map_window_open = 0;
    term_last_char = 0;
    capturing = 0;
    text_attr = frame_attr;
    draw_frame(0, 0, 23, 78);
    text_attr = remote_attr;
}

inline void put_bytes(const std::string& bytes) {
    for (char ch : bytes) term_putc(static_cast<uint8_t>(ch));
}

// The characters of cols first..last of a row of page 0.
inline std::string cells_text(const pc::Headless& h, int row, int first, int last) {
    return h.row_text(0, row).substr(first, last - first + 1);
}

} // namespace console_test
