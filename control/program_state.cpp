// Every part's state back to its first values, bottom floor first.
#include "common/program_state.h"

#include "common/game_state.h"
#include "common/incoming_line.h"
#include "common/map_state.h"
#include "common/program.h"
#include "common/settings.h"
#include "console/capture.h"
#include "console/keyboard.h"
#include "console/mouse.h"
#include "console/screen.h"
#include "console/term_window.h"
#include "control/program.h"
#include "game/haggle.h"
#include "game/port_report.h"
#include "map/map_rescue.h"
#include "map/map_store.h"
#include "serial/serial_port.h"
#include "serial/ticks.h"

// Runs the parts' own reset functions in turn, so that a process which starts the program again
// does not carry over globals from the run before.
void reset_program_state() {
    // Also drops the save name and line name, which may point into the last run's argv.
    reset_settings_state();
    reset_screen_state();
    reset_term_window_state();
    reset_capture_state();
    reset_keyboard_state();
    reset_mouse_state();
    reset_serial_port_state();
    reset_ticks_state();
    reset_map_store_state();
    forget_map_file();
    reset_map_rescue_state();
    reset_map_window_state();
    reset_incoming_line_state();
    reset_game_state();
    reset_haggle_state();
    reset_port_report_state();
    reset_mode_state();
    // shutdown leaves its step index at the end of the table; without this, a second run's
    // shutdown would skip every step, the map save included.
    reset_shutdown_state();
}
