// The haggling assistant: follows a trade, works out the counter-offer, prints the profit.
//
// Figures are read from the game's lines in 32 bits (prices of 32768 credits and more are common
// late in the game). A figure that does not fit 31 bits is kept as no_figure: a click never
// answers with it, and the profit line is not made from it.
#pragma once

#include <cstdint>

inline constexpr int32_t no_figure = -1;

struct TradeState {
    int16_t port_buying = 0;
    int16_t first_offer_pending = 0;
    int16_t equipment_trade = 0;
    int32_t port_offer = 0;
    int32_t counter_offer = 0;
    int32_t purchase_price = 0;
    int32_t sale_price = 0;
};

extern TradeState trade_state;

enum class Commodity { ore, organics, equipment };

void start_haggle(bool port_buying);
void note_commodity(Commodity commodity);
void note_port_offer();
void note_offer();
void show_profit();
// Sends figure and CR as the answer at the offer prompt, or rings the bell when it is no offer the
// port could take (0 or less, or no_figure).
void answer_offer(int32_t figure);
// No trade under way, as at start.
void reset_haggle_state();
