// Port reports and sector scans through the game's on-board computer, reduced to a digest.
//
// The mouse actions enter the computer ('c' at the command prompt), ask one query with the sector
// number the player clicked, and leave it ('x'); they set quiet meanwhile, so the game's answer
// is not echoed and the player sees only the digest printed here: a summary line of six figures
// under port_table_header for a port report, the lines that say something for a scan.
#pragma once

#include <cstdint>

struct PortTrade {
    int16_t sell_ore = 0;
    int16_t sell_organics = 0;
    int16_t sell_equipment = 0;
    int16_t buy_ore = 0;
    int16_t buy_organics = 0;
    int16_t buy_equipment = 0;
    int16_t last_quantity = 0;
};

extern PortTrade port_trade;
extern const char* const port_table_header[4];

int16_t enter_computer();
void leave_computer();
// Sector numbers are the clicked numbers as read from the screen, sent with all their digits.
void port_report(int32_t sector);
void scan_sector(int32_t sector);
void parse_port_report_line(int32_t sector);
// No report read yet, as at start.
void reset_port_report_state();
