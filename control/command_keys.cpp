// The command keys: one table of features and one of map moves, walked in turn; a key found in
// neither is typed to the remote side.
#include "common/command_keys.h"

#include "common/settings.h"
#include "console/keyboard.h"
#include "console/term_window.h"
#include "control/program.h"
#include "map/distance_query.h"
#include "map/map_editor.h"
#include "map/map_view.h"
#include "modem/upload.h"
#include "serial/serial_port.h"

namespace {

struct FeatureKey {
    uint16_t key;
    void (*run)();
};

constexpr FeatureKey feature_keys[] = {
    {key::f1, toggle_capture},
    {key::ctrl_e, edit_map},
    {key::f2, edit_map},
    {key::f3,
     [] {
         if (!map_window_open) open_map_window();
         centre_on_current_sector();
     }},
    {key::f4,
     [] {
         if (map_window_open) {
             close_map_window();
             terminal_mode = -1; // game mode ends; terminal mode follows
         } else {
             open_map_window();
             centre_on_current_sector();
         }
     }},
    {key::f5, upload_text_file},
    {key::f6, sector_distance_query},
    {key::f8, [] { settings.automap = settings.automap == 0 ? 1 : 0; }},
    {key::f10, show_full_map},
    {key::esc, shutdown},
    // A pause: the next key, whatever it is, is taken and dropped; the line fills the ring.
    {key::ctrl_w, [] { (void)read_key(); }},
};

// The map window's moves are the map's hexagon steps: two text rows, six columns sideways, or
// two rows and three columns on the diagonals. draw_map_window ignores them while it is closed.
struct MapStep {
    uint16_t key;
    int16_t rows;
    int16_t cols;
};

constexpr MapStep map_steps[] = {
    {key::up, -2, 0},    {key::down, 2, 0},  {key::left, 0, -6}, {key::right, 0, 6},
    {key::home, -2, -3}, {key::pgup, -2, 3}, {key::end, 2, -3},  {key::pgdn, 2, 3},
};

} // namespace

void command_key(uint16_t key) {
    for (const FeatureKey& feature : feature_keys) {
        if (key == feature.key) {
            feature.run();
            return;
        }
    }
    for (const MapStep& step : map_steps) {
        if (key == step.key) {
            draw_map_window(int16_t(map_view.row + step.rows), int16_t(map_view.col + step.cols));
            return;
        }
    }
    serial_send(int16_t(key & 0xFF)); // an extended key without a row sends a zero byte
}
