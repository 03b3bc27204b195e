// The haggling assistant. The game-mode loop hands it the lines of a trade as they end; it keeps
// the port's last price and works out the counter-offer that a mouse click can send.
//
// First price of a trade: with BARGAIN, ask 5 per cent more when selling to the port and offer
// 5 per cent less when buying from it (10 per cent for equipment). Every further price: meet the
// port half-way between its new price and the last counter-offer.
#include "game/haggle.h"

#include <cstdio>
#include <cstring>

#include "common/incoming_line.h"
#include "common/settings.h"
#include "common/tokens.h"
#include "console/term_window.h"

TradeState trade_state;

namespace {

// The first number on the line just ended, as a 16-bit figure; a line without digits gives 0.
int16_t read_figure() {
    memcpy(work_line, incoming_line, sizeof work_line);
    scan_cursor = 0;
    next_number_token();
    return token_value();
}

struct Ratio {
    int32_t times;
    int32_t per;
};

// Indexed by [port_buying][equipment_trade]: the player buys or sells, ore/organics or equipment.
constexpr Ratio first_counter_ratio[2][2] = {
    {{19, 20}, {9, 10}},  // the port sells: offer less
    {{21, 20}, {11, 10}}, // the port buys: ask more
};

} // namespace

void start_haggle(bool port_buying) {
    trade_state.port_buying = port_buying ? -1 : 0;
    trade_state.first_offer_pending = -1;
}

void note_commodity(Commodity commodity) {
    trade_state.equipment_trade = commodity == Commodity::equipment ? -1 : 0;
}

void note_port_offer() {
    int32_t figure = read_figure();
    TradeState& trade = trade_state;
    if (trade.first_offer_pending) {
        trade.port_offer = figure;
        if (settings.bargain) {
            const Ratio& ratio =
                first_counter_ratio[trade.port_buying ? 1 : 0][trade.equipment_trade ? 1 : 0];
            trade.counter_offer = trade.port_offer * ratio.times / ratio.per;
        } else {
            trade.counter_offer = trade.port_offer;
        }
        trade.first_offer_pending = 0;
    } else {
        trade.port_offer = figure;
        trade.counter_offer = (trade.port_offer + trade.counter_offer) / 2;
    }
}

void note_offer() {
    int16_t figure = read_figure();
    if (trade_state.port_buying) {
        trade_state.sale_price = figure;
    } else {
        trade_state.purchase_price = figure;
    }
}

void show_profit() {
    // The difference of two 16-bit figures, itself taken as a 16-bit figure.
    int16_t profit =
        int16_t(uint16_t(trade_state.sale_price) - uint16_t(trade_state.purchase_price));
    char text[40];
    snprintf(text, sizeof text, "\n[ Profit = $ %d ]\n", int(profit));
    term_puts(text);
}
