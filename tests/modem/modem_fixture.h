// Shared set-up for the modem tests: the line open as start-up leaves it (on the program's state
// put back to its start values), and the game-mode window the upload writes into.
#pragma once

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "common/incoming_line.h"
#include "common/program_state.h"
#include "common/settings.h"
#include "console/keyboard.h"
#include "console/screen.h"
#include "console/term_window.h"
#include "control/program.h"
#include "map/map_store.h"
#include "platform/headless/headless.h"
#include "serial/serial_port.h"
#include "serial/ticks.h"

namespace modem_test {

namespace ks = pc::keystroke;

inline const std::string terminated = "\n\n*** PROGRAM TERMINATED ***\n";

// Standard output and error without their CRs: the program's texts end lines with LF, and
// whether a CR goes before it on the way to the console is the stream's business, not theirs.
inline std::string plain(std::string text) {
    std::erase(text, '\r');
    return text;
}

// Runs body with the tick, the break and the serial line hooked, as start-up leaves them.
inline pc::RunResult run_online(pc::Headless& h, const std::function<void()>& body) {
    reset_program_state();
    strcpy(map_lines[0], "  1\n"); // a map of one sector, as loaded from the scratch folder
    return h.run([&] {
        hook_break();
        hook_tick();
        serial_open();
        body();
    });
}

// The game-mode window with the game's prompt showing, as the upload finds it after F5.
inline void open_game_window(const char* prompt_line) {
    set_video_mode(3);
    text_attr = 5;
    draw_frame(0, 0, 23, 78);
    text_attr = 2;
    set_incoming_line(prompt_line);
    term_puts(incoming_line);
}

// The non-empty rows of the terminal window (rows 1 to 22, columns 2 to 77), blanks cut.
inline std::vector<std::string> window_lines(const pc::Headless& h) {
    std::vector<std::string> lines;
    for (int row = 1; row <= 22; ++row) {
        std::string text = h.row_text(0, row).substr(2, 76);
        text.erase(text.find_last_not_of(' ') + 1);
        if (!text.empty()) lines.push_back(text);
    }
    return lines;
}

} // namespace modem_test
