// Port reports and sector scans through the game's on-board computer, reduced to a digest.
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
void port_report(int16_t sector);
void scan_sector(int16_t sector);
void parse_port_report_line(int16_t sector);
