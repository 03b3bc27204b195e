// The haggling assistant. The game-mode loop hands it the lines of a trade as they end; it keeps
// the port's last price and works out the counter-offer that a mouse click can send.
//
// First price of a trade: with BARGAIN, ask 5 per cent more when selling to the port and offer
// 5 per cent less when buying from it (10 per cent for equipment). Every further price: meet the
// port half-way between its new price and the last counter-offer.
#include "game/haggle.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "common/incoming_line.h"
#include "common/settings.h"
#include "common/tokens.h"
#include "console/std_output.h"
#include "console/term_window.h"
#include "game/send_text.h"

TradeState trade_state;

void reset_haggle_state() {
    trade_state = TradeState{};
}

namespace {

constexpr int64_t largest_figure = INT32_MAX;

// The first number on the line just ended, in 32 bits; a line without digits gives 0, and a number
// that does not fit 31 bits gives no_figure. token_value reads 16 bits, as the map's sector
// numbers are, so the digits are read here. A token cut at its capacity is far beyond 31 bits.
int32_t read_figure() {
    memcpy(work_line, incoming_line, sizeof work_line);
    scan_cursor = 0;
    next_number_token();
    int64_t value = 0;
    for (const char* digit = token; *digit >= '0' && *digit <= '9'; ++digit) {
        value = value * 10 + (*digit - '0');
        if (value > largest_figure) return no_figure;
    }
    return int32_t(value);
}

// A figure worked out from others: no_figure when one of them is, or when it does not fit.
int32_t figure_of(int64_t value) {
    return value < 0 || value > largest_figure ? no_figure : int32_t(value);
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

// Multiplied first, then divided with truncation, in 64 bits: 21 times a 31-bit figure does not
// fit 32.
void note_port_offer() {
    const int32_t figure = read_figure();
    TradeState& trade = trade_state;
    const bool known = figure != no_figure;
    if (trade.first_offer_pending) {
        trade.port_offer = figure;
        if (settings.bargain && known) {
            const Ratio& ratio =
                first_counter_ratio[trade.port_buying ? 1 : 0][trade.equipment_trade ? 1 : 0];
            trade.counter_offer = figure_of(int64_t(figure) * ratio.times / ratio.per);
        } else {
            trade.counter_offer = figure;
        }
        trade.first_offer_pending = 0;
    } else {
        trade.port_offer = figure;
        const bool both_known = known && trade.counter_offer != no_figure;
        trade.counter_offer =
            both_known ? figure_of((int64_t(figure) + trade.counter_offer) / 2) : no_figure;
    }
}

void note_offer() {
    const int32_t figure = read_figure();
    if (trade_state.port_buying) {
        trade_state.sale_price = figure;
    } else {
        trade_state.purchase_price = figure;
    }
}

// Two figures of 0 to 2^31 - 1 differ by a number that fits 32 bits.
void show_profit() {
    if (trade_state.sale_price == no_figure || trade_state.purchase_price == no_figure) {
        ring_bell();
        return;
    }
    const int32_t profit = trade_state.sale_price - trade_state.purchase_price;
    char text[40];
    snprintf(text, sizeof text, "\n[ Profit = $ %d ]\n", int(profit));
    term_puts(text);
}

void answer_offer(int32_t figure) {
    if (figure <= 0) {
        ring_bell();
        return;
    }
    send_number_line(figure);
}
