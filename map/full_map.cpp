// The full-screen map: page 1 shows 25 map rows of 69 columns around map_view until a key or a
// press of the right mouse button, then page 0 returns untouched.
#include "console/keyboard.h"
#include "console/mouse.h"
#include "console/screen.h"
#include "map/map_view.h"
#include "map/view_cells.h"

namespace {

constexpr int16_t map_page = 1;
constexpr int16_t main_page = 0;
constexpr int16_t last_row = 24;
constexpr int16_t left_col = 1;
constexpr int16_t right_col = 69;
constexpr int16_t frame_right_col = 70;
constexpr int16_t centre_screen_row = 12;
constexpr int16_t centre_screen_col = 36;
constexpr int16_t frame_attr = 113; // blue on light grey

struct FramePiece {
    int16_t row;
    int16_t col;
    uint8_t ch;
};

constexpr FramePiece frame_corners[] = {
    {0, 0, 201},                      // ╔
    {0, frame_right_col, 187},        // ╗
    {last_row, 0, 200},               // ╚
    {last_row, frame_right_col, 188}, // ╝
};
constexpr uint8_t frame_vertical = 186; // ║

void draw_frame_sides() {
    text_attr = frame_attr;
    for (const FramePiece& corner : frame_corners)
        put_char_at(map_page, corner.row, corner.col, corner.ch);
    // Rows 0 and 24 between the corners belong to the map: the frame has no top or bottom line.
    for (int16_t row = 1; row < last_row; ++row) {
        put_char_at(map_page, row, 0, frame_vertical);
        put_char_at(map_page, row, frame_right_col, frame_vertical);
    }
}

void draw_full_map(int centre_row, int centre_col) {
    for (int16_t s = 0; s <= last_row; ++s) {
        int r = centre_row + s - centre_screen_row;
        for (int16_t x = left_col; x <= right_col; ++x) {
            int m = centre_col + x - centre_screen_col;
            bool centre =
                s == centre_screen_row && x >= centre_screen_col - 2 && x <= centre_screen_col;
            ViewCell cell = view_cell(r, m, centre);
            text_attr = cell.attr;
            put_char_at(map_page, s, x, cell.ch);
        }
    }
}

} // namespace

void show_full_map() {
    save_screen_cursor();
    mouse_hide();
    // The centre is whatever the last drawing of the window left, (-1, -1) if it was never centred.
    MapPosition centre = map_view;
    set_video_page(map_page);
    int16_t kept_attr = text_attr;
    draw_frame_sides();
    draw_full_map(centre.row, centre.col);
    // Shift or Alt with the right button opens the map, and that button is still down when the
    // wait begins: only a press that begins after the map is shown (the button first seen up)
    // ends it, or the map would be gone again at once.
    bool right_seen_up = false;
    for (;;) {
        mouse_poll();
        if (!mouse_right_down) right_seen_up = true;
        if (key_available() || (right_seen_up && mouse_right_down)) break;
    }
    // The key that ends the view is the player's answer to it, not a command for the game.
    if (key_available()) read_key();
    text_attr = kept_attr;
    set_video_page(main_page);
    mouse_show();
    restore_screen_cursor();
}
