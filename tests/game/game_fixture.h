// Shared set-up for the game tests: the game-mode window, a run with the serial line open as
// start-up leaves it, and what the terminal window shows or the capture file holds.
#pragma once

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "common/incoming_line.h"
#include "common/program_state.h"
#include "common/settings.h"
#include "console/keyboard.h"
#include "console/mouse.h"
#include "console/screen.h"
#include "console/term_window.h"
#include "control/program.h"
#include "game/game_mode.h"
#include "game/haggle.h"
#include "game/port_report.h"
#include "map/map_store.h"
#include "map/map_view.h"
#include "platform/headless/headless.h"
#include "platform/pc.h"
#include "serial/serial_port.h"
#include "serial/ticks.h"

namespace game_test {

namespace ks = pc::keystroke;

// The headless PC for a session. Its script starts a moment after the program does: opening the
// serial port drains whatever the line holds at that moment, as start-up does.
struct Session : pc::Headless {
    Session() { wait_ms(50); }
};

// Game mode's window as game mode draws it, before the game's text: frame, cursor at row 20.
inline void open_game_window() {
    set_video_mode(3);
    text_attr = 5;
    draw_frame(0, 0, 23, 78);
    text_attr = 2;
}

// Runs body on the headless PC after the start-up steps the line needs.
inline pc::RunResult run_online(pc::Headless& h, const std::function<void()>& body) {
    return h.run([&] {
        hook_break();
        hook_tick();
        pc::wire_com_port(settings.com_port, settings.line);
        serial_open();
        body();
    });
}

// Runs body in the game-mode window with every byte put into the window captured, and gives the
// capture; body must end by itself (the capture file is closed after it).
inline std::string captured(pc::Headless& h, const std::function<void()>& body) {
    run_online(h, [&] {
        open_game_window();
        capturing = 1;
        save_file = pc::dos_open("capture.log", "wb");
        body();
        close_save_file();
    });
    return h.read_file("capture.log");
}

// The text rows of the terminal window (rows 1 to 22, columns 2 to 77), blanks at their ends cut.
inline std::vector<std::string> window_rows(const pc::Headless& h) {
    std::vector<std::string> rows;
    for (int row = 1; row <= 22; ++row) {
        std::string text = h.row_text(0, row).substr(2, 76);
        text.erase(text.find_last_not_of(' ') + 1);
        rows.push_back(text);
    }
    return rows;
}

// The non-empty window rows, in order.
inline std::vector<std::string> window_lines(const pc::Headless& h) {
    std::vector<std::string> lines;
    for (const std::string& row : window_rows(h)) {
        if (!row.empty()) lines.push_back(row);
    }
    return lines;
}

// A map given as rows without their LF; each gets one.
inline void set_map(const std::vector<std::string>& rows) {
    memset(map_lines, 0, sizeof map_lines);
    for (size_t i = 0; i < rows.size(); ++i) {
        std::string row = rows[i] + "\n";
        memcpy(map_lines[i], row.data(), row.size());
    }
}

inline std::string map_row(int row) {
    std::string text = map_lines[row];
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

} // namespace game_test
