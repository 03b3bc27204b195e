// The port report: 'P' and the sector number to the computer, then the report's lines read
// unechoed and reduced to one summary line of what the port sells and buys.
#include "game/port_report.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "common/ascii.h"
#include "common/incoming_line.h"
#include "console/term_window.h"
#include "game/pumps.h"
#include "game/report_scan.h"
#include "game/send_text.h"

PortTrade port_trade;

void reset_port_report_state() {
    port_trade = PortTrade{};
}

const char* const port_table_header[4] = {
    "\nSECTOR         SELL                  BUY\n",
    "------  -------------------     -----------------\n",
    "            ORE  FOOD   EQU       ORE  FOOD   EQU\n",
    "------      ---   ---   ---       ---   ---   ---\n",
};

namespace {

constexpr size_t word_bytes = 100;

// One commodity line of a report ("Ore....... Selling 500") and the figures it sets.
struct CommodityLine {
    const char* name;
    int16_t PortTrade::*selling;
    int16_t PortTrade::*buying;
};

constexpr CommodityLine commodity_lines[] = {
    {"Ore.......", &PortTrade::sell_ore, &PortTrade::buy_ore},
    {"Organics..", &PortTrade::sell_organics, &PortTrade::buy_organics},
    {"Equipment.", &PortTrade::sell_equipment, &PortTrade::buy_equipment},
};

// The equipment line comes last in a report: the summary follows it.
constexpr const CommodityLine& last_commodity = commodity_lines[2];

__attribute__((format(printf, 1, 2))) void print(const char* format, ...) {
    char text[320];
    va_list values;
    va_start(values, format);
    vsnprintf(text, sizeof text, format, values);
    va_end(values);
    term_puts(text);
}

void print_summary(int32_t sector) {
    const PortTrade& trade = port_trade;
    print("%4d:      %4d  %4d  %4d      %4d  %4d  %4d\n", int(sector), trade.sell_ore,
          trade.sell_organics, trade.sell_equipment, trade.buy_ore, trade.buy_organics,
          trade.buy_equipment);
}

void read_commodity(const CommodityLine& line, int32_t sector) {
    char status[word_bytes] = "";
    ReportScan scan(work_line);
    if (scan.literal(line.name) && scan.word(status, sizeof status)) {
        scan.number(port_trade.last_quantity);
    }
    if (prompt_match(status, "Selling")) {
        port_trade.*line.selling = port_trade.last_quantity;
    } else if (prompt_match(status, "Buying")) {
        port_trade.*line.buying = port_trade.last_quantity;
    }
    if (&line == &last_commodity) print_summary(sector);
}

} // namespace

void parse_port_report_line(int32_t sector) {
    char first[word_bytes];
    ReportScan words(work_line);
    if (!words.word(first, sizeof first)) return;
    if (prompt_match(first, "I")) {
        print("Sector: %4d %s\n", int(sector), work_line);
    } else if (prompt_match(first, "Cargo")) {
        print("%4d:  *** SPECIAL ***\n", int(sector));
    } else if (prompt_match(first, "Commerce")) {
        port_trade = PortTrade{.last_quantity = port_trade.last_quantity};
    } else {
        for (const CommodityLine& line : commodity_lines) {
            if (prompt_match(first, line.name)) {
                read_commodity(line, sector);
                return;
            }
        }
    }
}

void port_report(int32_t sector) {
    send_text("P\r");
    if (!wait_for_prompt(port_sector_prompt)) return;
    send_number_line(sector);
    for (;;) {
        if (pump_once()) {
            term_puts(incoming_line);
            return;
        }
        size_t length = strlen(incoming_line);
        if (length > 0 && uint8_t(incoming_line[length - 1]) == carriage_return) {
            // Without its CR the line is handled once, however long it waits for its LF.
            cut_incoming_line(length - 1);
            memcpy(work_line, incoming_line, sizeof work_line);
            scan_cursor = 0;
            parse_port_report_line(sector);
        }
        // Only the prompt alone on its line ends the report.
        if (prompt_match(incoming_line, computer_prompt)) return;
    }
}
