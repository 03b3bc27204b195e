// The haggling assistant: follows a trade, works out the counter-offer, prints the profit.
#pragma once

#include <cstdint>

struct TradeState {
    int16_t port_buying = 0;
    int16_t first_offer_pending = 0;
    int16_t equipment_trade = 0;
    int32_t port_offer = 0;
    int32_t counter_offer = 0;
    int16_t purchase_price = 0;
    int16_t sale_price = 0;
};

extern TradeState trade_state;

enum class Commodity { ore, organics, equipment };

void start_haggle(bool port_buying);
void note_commodity(Commodity commodity);
void note_port_offer();
void note_offer();
void show_profit();
