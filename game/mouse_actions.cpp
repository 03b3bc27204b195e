// The mouse shortcuts of game mode.
#include "game/mouse_actions.h"

#include "common/incoming_line.h"
#include "console/keyboard.h"
#include "console/mouse.h"
#include "console/term_window.h"
#include "game/haggle.h"
#include "game/port_report.h"
#include "game/send_text.h"
#include "map/map_editor.h"
#include "map/map_view.h"

namespace {

constexpr const char* offer_prompt = "\"Your Offer?\" ";

// Right Shift, left Shift or Alt; Ctrl leaves a click plain.
constexpr int16_t modifier_bits = 0x01 | 0x02 | 0x08;

bool modifier_held() {
    read_shift_flags();
    return (shift_flags & modifier_bits) != 0;
}

void wait_for_release(const int16_t& button_down) {
    while (button_down) mouse_poll();
}

// The number under the pointer, read with the pointer hidden so its glyph does not cover it.
int32_t number_clicked() {
    mouse_hide();
    int32_t number = pick_screen_number();
    mouse_show();
    return number;
}

void left_button() {
    if (modifier_held()) {
        edit_map();
        // The editor is left with a right click: that click is not one for the right button here.
        wait_for_release(mouse_right_down);
        return;
    }
    if (line_is(offer_prompt)) {
        answer_offer(trade_state.port_offer);
    } else if (line_is(command_prompt)) {
        int32_t sector = number_clicked();
        if (sector != 0) {
            send_text("M ");
            send_number_line(sector);
        }
    }
    wait_for_release(mouse_left_down);
}

// Whether the player is in the game's computer for this click: already there, or entered now
// from the command prompt.
bool reach_computer() {
    if (line_is(computer_prompt)) return true;
    if (line_is(command_prompt)) return enter_computer() != 0;
    return false;
}

void middle_button() {
    bool report = modifier_held();
    int32_t sector = number_clicked();
    bool in_computer = false;
    if (sector != 0) {
        if (report) {
            mouse_hide();
            for (const char* line : port_table_header) term_puts(line);
            mouse_show();
        } else {
            term_puts("\r\nScanning: ");
        }
        quiet = -1;
        in_computer = reach_computer();
        if (in_computer) {
            if (report) {
                port_report(sector);
            } else {
                scan_sector(sector);
                term_puts("\r\n");
            }
        }
        quiet = 0;
    }
    wait_for_release(mouse_middle_down);
    if (in_computer) {
        quiet = -1;
        leave_computer();
    }
}

struct RightAnswer {
    const char* prompt;
    void (*answer)();
};

// Not constexpr: the command prompt comes from the prompt table, a constant of another file.
const RightAnswer right_answers[] = {
    {"\"How many holds of", [] { send_text("\r"); }},
    {"[Press any key]", [] { send_text("\r"); }},
    {"[ENTER] to continue", [] { send_text("\r"); }},
    {offer_prompt, [] { answer_offer(trade_state.counter_offer); }},
    {command_prompt, [] { send_text("P\r"); }},
};

void right_button() {
    if (modifier_held()) {
        show_full_map();
    } else {
        for (const RightAnswer& row : right_answers) {
            if (line_is(row.prompt)) {
                row.answer();
                break;
            }
        }
    }
    wait_for_release(mouse_right_down);
}

} // namespace

void mouse_actions() {
    mouse_poll();
    if (mouse_left_down) left_button();
    if (mouse_middle_down) middle_button();
    if (mouse_right_down) right_button();
}
