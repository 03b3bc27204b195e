// The terminal window of game mode, fed what the BBS sends through term_putc. Besides the
// sanitizers' checks: the cursor stays inside the window (it may stand on the frame's column,
// where the next character wraps), the hardware cursor follows it, and nothing outside the
// window's text rows changes: not the frame, not the column beyond it or the row below it, not
// the blank margin, and not the map window's cells while the map window is open.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

#include "common/map_state.h"
#include "console/capture.h"
#include "console/screen.h"
#include "console/term_window.h"
#include "fuzz/support/check.h"
#include "fuzz/support/quiet_front_end.h"
#include "platform/pc.h"
#include "platform/pc/text_video.h"

namespace {

constexpr int16_t frame_attr = 5;
constexpr int16_t remote_attr = 2;
constexpr int first_text_row = 1;
constexpr int last_text_row = 22;
constexpr int margin_col = 1;
constexpr int first_text_col = 2;
constexpr int last_text_col = 77;
constexpr int frame_col = 78;
constexpr int longest_kept_run = 32;

fuzz::QuietFrontEnd front;
std::unique_ptr<pc::Machine> machine;

bool in_map_window(int row, int col) {
    return row <= 10 && col >= 57;
}

// The cells the window's text may change: its rows, from the margin to the last text column
// (beside an open map window only the columns left of it).
bool writable(int row, int col, bool map_open) {
    if (row < first_text_row || row > last_text_row) return false;
    if (col < margin_col || col > last_text_col) return false;
    return !(map_open && in_map_window(row, col));
}

// A run of cells in a row that the text must leave alone (as the start's screen holds them), or
// the margin's cell, which must stay blank. A run is at most 32 cells, 64 bytes, which the address
// checks of one comparison pass with a few shadow loads (a longer one has its shadow scanned).
struct Kept {
    int row;
    int from_col;
    int to_col;
    bool margin;
};

// Game mode's screen as the BBS's text finds it, with the map window shut or open: drawn once
// through the program's own calls, then copied back before every input (the screen, the window's
// cursor and geometry), which leaves nothing of the input before.
struct Start {
    pc::TextVideo screen;
    TermWindow window;
    std::vector<Kept> kept;
};
Start starts[2];

void set_globals(bool map_open) {
    capturing = 0;
    save_file = -1;
    term_last_char = 0;
    map_window_open = map_open ? -1 : 0;
}

Start draw_start(bool map_open) {
    pc::TextVideo& video = machine->video();
    set_video_mode(3);
    set_globals(map_open);
    text_attr = frame_attr;
    draw_frame(0, 0, 23, 78);
    if (map_open) {
        for (int16_t row = 0; row <= 10; ++row)
            for (int16_t col = 57; col < 80; ++col) put_char_at(0, row, col, uint8_t('M'));
        term_goto(20, first_text_col);
    }
    Start start{video, term_window, {}};
    // The checks find the start's cells by column: its rows are stored whole (no scroll cut them).
    for (int row = 0; row < pc::TextVideo::rows; ++row)
        FUZZ_CHECK(start.screen.stored_run(0, row, 0).size() == size_t(pc::TextVideo::cols),
                   "the start's rows are stored whole");
    for (int row = 0; row < pc::TextVideo::rows; ++row) {
        for (int col = 0; col < pc::TextVideo::cols; ++col) {
            const bool margin = col == margin_col && writable(row, col, map_open);
            if (margin) {
                start.kept.push_back({row, col, col, true});
            } else if (!writable(row, col, map_open)) {
                Kept* last = start.kept.empty() ? nullptr : &start.kept.back();
                if (last && !last->margin && last->row == row && last->to_col == col - 1 &&
                    col - last->from_col < longest_kept_run)
                    last->to_col = col;
                else
                    start.kept.push_back({row, col, col, false});
            }
        }
    }
    return start;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    machine = std::make_unique<pc::Machine>(front);
    starts[0] = draw_start(false);
    starts[1] = draw_start(true);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const bool map_open = data[0] & 1;
    const Start& start = starts[map_open];
    pc::TextVideo& video = machine->video();
    video = start.screen;
    term_window = start.window;
    set_globals(map_open);
    text_attr = remote_attr;

    try {
        for (size_t i = 1; i < size; ++i) {
            term_putc(data[i]);
            const TermWindow& w = term_window;
            FUZZ_CHECK(w.row >= first_text_row && w.row <= last_text_row, "cursor row in window");
            FUZZ_CHECK(w.col >= first_text_col && w.col <= frame_col, "cursor col in window");
            FUZZ_CHECK(video.cursor_row(0) == w.row && video.cursor_col(0) == w.col,
                       "the hardware cursor follows the window's");
        }
    } catch (const fuzz::Idle&) {
        FUZZ_CHECK(false, "term_putc never waits");
    }

    // Only the cells outside the window's text need looking at: the rest may hold anything. A
    // run is compared a stored piece at a time (a scroll leaves a row stored in bands of columns);
    // the start's rows are whole.
    for (const Kept& k : start.kept) {
        if (k.margin) {
            FUZZ_CHECK(video.stored_run(0, k.row, k.from_col)[0].ch == ' ',
                       "the margin stays blank");
            continue;
        }
        const pc::TextVideo::Cell* const was = start.screen.stored_run(0, k.row, 0).data();
        for (int col = k.from_col; col <= k.to_col;) {
            const std::span<const pc::TextVideo::Cell> now = video.stored_run(0, k.row, col);
            const size_t count = std::min(now.size(), size_t(k.to_col - col + 1));
            FUZZ_CHECK(std::memcmp(now.data(), was + col, count * sizeof(pc::TextVideo::Cell)) == 0,
                       "nothing outside the window's text changes");
            col += int(count);
        }
    }
    return 0;
}
