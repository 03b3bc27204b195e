// The haggling assistant: follows a trade, works out the counter-offer, prints the profit.
//
// Game mode's reaction chain hands it the lines of a trade as they end: whether the port buys or
// sells, the commodity, each price the port names, the player's own offer, and the deal. It keeps
// the port's last price and the counter-offer a mouse click can send (game/mouse_actions): to the
// first price, with BARGAIN, 5 per cent better for the player (10 per cent for equipment), else
// the price itself; to every later price, half-way between it and the last counter-offer. The
// offers the player made when buying and when selling give the profit line shown after a deal.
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

// A trade begins: the port buys (the player sells) or sells; the next price is its first.
void start_haggle(bool port_buying);
void note_commodity(Commodity commodity);
// The port's price on the line just ended, and the counter-offer worked out from it.
void note_port_offer();
// The player's offer on the line just ended: the sale or the purchase price.
void note_offer();
// The deal is done: "[ Profit = $ N ]" in the window, the sale price less the purchase price.
void show_profit();
// Sends figure and CR as the answer at the offer prompt, or rings the bell when it is no offer the
// port could take (0 or less, or no_figure).
void answer_offer(int32_t figure);
// No trade under way, as at start.
void reset_haggle_state();
