// The map editor: a cursor on the map window's centre cell, moved by the cursor keys or steered
// by the held left button, and typed characters replacing the map's characters in place.
//
// The cursor is kept twice, as a map position (r, m) and as a screen cell (s, x) inside the
// window; every move changes both by one, or scrolls the window by one when the screen cell would
// leave the inside. Nothing is ever inserted or deleted, so rows keep their lengths and LFs.
#include "map/map_editor.h"

#include "console/keyboard.h"
#include "console/mouse.h"
#include "console/screen.h"
#include "console/std_output.h"
#include "console/term_window.h"
#include "map/map_store.h"
#include "map/map_view.h"

namespace {

namespace inside = map_window_inside;
constexpr int16_t editing_attr = 11; // light cyan on black
constexpr int16_t pointer_units_per_cell = 8;

struct EditorCursor {
    int16_t r; // map row
    int16_t m; // map column
    int16_t s; // screen row
    int16_t x; // screen column
};

uint8_t low_byte(uint16_t key_code) {
    return uint8_t(key_code & 0xFF);
}

// Up is refused silently; Down is refused with the bell. Both keep the column, so they are
// refused when the other row does not reach it.
void move_up(EditorCursor& c) {
    if (!is_map_row(c.r - 1) || map_line_length(int16_t(c.r - 1)) < c.m) return;
    --c.r;
    if (c.s > inside::top)
        --c.s;
    else
        draw_map_window(int16_t(map_view.row - 1), map_view.col);
}

void move_down(EditorCursor& c) {
    if (!is_map_row(c.r + 1) || map_line_length(int16_t(c.r + 1)) < c.m) {
        ring_bell();
        return;
    }
    ++c.r;
    if (c.s < inside::bottom)
        ++c.s;
    else
        draw_map_window(int16_t(map_view.row + 1), map_view.col);
}

void move_left(EditorCursor& c) {
    if (c.m < 1) {
        ring_bell();
        return;
    }
    --c.m;
    if (c.x > inside::left)
        --c.x;
    else
        draw_map_window(map_view.row, int16_t(map_view.col - 1));
}

void move_right(EditorCursor& c) {
    if (!is_text_position(c.r, c.m + 1)) {
        ring_bell();
        return;
    }
    ++c.m;
    if (c.x < inside::right)
        ++c.x;
    else
        draw_map_window(map_view.row, int16_t(map_view.col + 1));
}

// A typed character replaces the one under the cursor and steps right, but never scrolls: at the
// window's right edge the next character replaces this one.
void type_char(EditorCursor& c, uint8_t ch) {
    if (!is_text_position(c.r, c.m)) {
        ring_bell();
        return;
    }
    text_attr = editing_attr;
    put_char_at(0, c.s, c.x, ch);
    map_lines[c.r][c.m] = char(ch);
    if (c.x < inside::right && is_text_position(c.r, c.m + 1)) {
        ++c.m;
        ++c.x;
    }
}

struct Move {
    uint16_t key_code;
    void (*act)(EditorCursor&);
};

constexpr Move moves[] = {
    {key::up, move_up},
    {key::down, move_down},
    {key::left, move_left},
    {key::right, move_right},
};

void act_on(EditorCursor& c, uint16_t k) {
    for (const Move& move : moves) {
        if (move.key_code == k) {
            move.act(c);
            return;
        }
    }
    // Backspace only moves; it erases nothing.
    if (low_byte(k) == key::backspace)
        move_left(c);
    else if (low_byte(k) != 0)
        type_char(c, low_byte(k));
    else
        ring_bell();
}

// Waits for a key or a mouse action. The held left button steers the cursor one cell per pass
// towards the pointer, rows first; it overrides a key read in the same pass. The right button
// leaves, as F2 does. Shift or Alt with the left button opens the editor, and that button is
// still down when it starts: it steers only once it has been seen up, so the press that opened
// the editor does not send the cursor racing towards a pointer outside the window.
uint16_t wait_for_action(const EditorCursor& c, bool& left_seen_up) {
    uint16_t k = 0;
    while (k == 0) {
        if (key_available()) k = read_key();
        mouse_poll();
        if (!mouse_left_down) left_seen_up = true;
        if (mouse_left_down && left_seen_up) {
            int pointer_col = mouse_x / pointer_units_per_cell;
            int pointer_row = mouse_y / pointer_units_per_cell;
            if (pointer_col > c.x)
                k = key::right;
            else if (pointer_col < c.x)
                k = key::left;
            if (pointer_row > c.s)
                k = key::down;
            else if (pointer_row < c.s)
                k = key::up;
        }
        if (mouse_right_down) k = key::f2;
    }
    return k;
}

bool leaves_editor(uint16_t k) {
    return k == key::f2 || low_byte(k) == key::esc || low_byte(k) == key::enter;
}

} // namespace

void edit_map() {
    if (!map_window_open || map_view.row == -1 || map_view.col == -1) return;
    EditorCursor cursor = {map_view.row, map_view.col, inside::centre_row, inside::centre_col};
    save_text_attr();
    save_term_cursor();
    text_attr = editing_attr;
    bool left_seen_up = false;
    for (;;) {
        term_goto(cursor.s, cursor.x);
        uint16_t k = wait_for_action(cursor, left_seen_up);
        if (leaves_editor(k)) break;
        mouse_hide();
        act_on(cursor, k);
        mouse_show();
    }
    restore_text_attr();
    restore_term_cursor();
}
