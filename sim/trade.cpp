// Trading at a port: what the port buys from the ship, then what it sells, one commodity at a
// time, each with a quantity question and a round of haggling.
//
// The port names a price and accepts any offer within its hidden margin (at most its limit
// when it buys, at least its limit when it sells). Otherwise it moves half-way toward its
// limit and names the new price, then does so once more as its final offer, and after that
// refuses and goes on to the next commodity. An empty offer (or 0) takes the port's price.
#include "sim/game.h"

#include <algorithm>
#include <string_view>

namespace sim {

namespace {

// Text padded with blanks after it to `width`, and a number with blanks before it (a column
// of printf's %-Ns and %Nd: what is wider than the column is not cut).
void append_left(Text& text, std::string_view words, std::size_t width) {
    text += words;
    if (words.size() < width) text.append(width - words.size(), ' ');
}
void append_right(Text& text, int number, std::size_t width) {
    const std::size_t length = Text::decimal_length(number);
    if (length < width) text.append(width - length, ' ');
    append_number(text, number);
}

// One row of the commerce report, in the columns of its header, appended to `text`.
void append_commerce_row(Text& text, const char* name, bool buying, int amount, int in_holds) {
    text += ' ';
    append_left(text, name, 10);
    append_left(text, buying ? "Buying" : "Selling", 7);
    append_right(text, amount, 9);
    append_right(text, in_holds, 10);
}

int total_price(int unit_price_tenths, int quantity) {
    return std::max(1, (unit_price_tenths * quantity + 5) / 10);
}

} // namespace

void Game::dock() {
    if (port().port_class < 0) {
        io_.line("There is no port in this sector.");
        command_prompt();
        return;
    }
    // Asked again after any other key: its fixed lines go out as one piece.
    io_.text("\r\nDocking at ", port().name,
             ".\r\n"
             "\r\n"
             "<T> Trade at this port\r\n"
             "<Q> Quit, never mind\r\n"
             "\r\n");
    io_.ask_key(
        "Enter your choice [T] ? ",
        [this](char key) {
            if (key == 'T' || key == '\r') {
                start_trade();
            } else if (key == 'Q') {
                command_prompt();
            } else {
                dock();
            }
        },
        true);
}

void Game::start_trade() {
    const Port& here = port();
    io_.text("\r\nCommerce report for ", here.name,
             ":\r\n"
             "\r\n"
             " Items     Status   Trading  In holds\r\n");
    for (std::size_t c = 0; c < commodity_count; ++c) {
        io_.line([&](Text& text) {
            append_commerce_row(text, commodity_names[c], here.buying[c], here.amount[c],
                                ship_.cargo[c]);
        });
    }
    io_.line();
    show_purse();
    deal_ = Deal{};
    deal_.step = -1;
    next_trade_step();
}

void Game::show_purse() {
    io_.line("You have ", ship_.credits, " credits and ", ship_.free_holds(),
             " empty cargo holds.");
}

int Game::default_quantity() const {
    const Port& here = port();
    const std::size_t c = deal_commodity();
    if (deal_is_sale()) return std::min(ship_.cargo[c], here.amount[c]);
    const int affordable = ship_.credits * 10 / here.unit_price_tenths[c];
    return std::min({ship_.free_holds(), here.amount[c], affordable});
}

void Game::next_trade_step() {
    for (int step = deal_.step + 1; step < 2 * commodity_count; ++step) {
        deal_ = Deal{};
        deal_.step = step;
        const std::size_t c = deal_commodity();
        const bool port_buys = port().buying[c];
        if (deal_is_sale() == port_buys && default_quantity() > 0) {
            io_.line();
            io_.line(deal_is_sale() ? "\"We are buying up to " : "\"We are selling up to ",
                     port().amount[c], ".  You have ", ship_.cargo[c], " in your holds.\"");
            ask_quantity();
            return;
        }
    }
    io_.line();
    show_purse();
    command_prompt();
}

void Game::ask_quantity() {
    io_.text("\"How many holds of ", commodity_names[deal_commodity()], " do you want to ",
             deal_is_sale() ? "sell" : "buy", " [", default_quantity(), "]? ");
    io_.ask_number({}, [this](std::optional<long> n) { on_quantity(n); });
}

void Game::on_quantity(std::optional<long> number) {
    const int most = default_quantity();
    const long quantity = number.value_or(most);
    if (quantity == 0) {
        next_trade_step();
        return;
    }
    if (quantity > most) {
        io_.line("You can trade at most ", most, " holds of that here.");
        ask_quantity();
        return;
    }
    const Port& here = port();
    deal_.quantity = static_cast<int>(quantity);
    deal_.price = total_price(here.unit_price_tenths[deal_commodity()], deal_.quantity);
    deal_.limit = deal_is_sale() ? deal_.price * (100 + here.margin_percent) / 100
                                 : (deal_.price * (100 - here.margin_percent) + 99) / 100;
    deal_.round = 0;
    io_.line();
    io_.line(deal_is_sale() ? "\"We'll buy them for " : "\"We'll sell them for ", deal_.price,
             " credits.\"");
    ask_offer();
}

void Game::ask_offer() {
    io_.ask_number("\"Your Offer?\" ", [this](std::optional<long> n) { on_offer(n); });
}

void Game::on_offer(std::optional<long> number) {
    const int offer = number && *number > 0 ? static_cast<int>(*number) : deal_.price;
    if (!deal_is_sale() && offer > ship_.credits) {
        io_.line("You only have ", ship_.credits, " credits.");
        ask_offer();
        return;
    }
    const bool acceptable = deal_is_sale() ? offer <= deal_.limit : offer >= deal_.limit;
    if (acceptable) {
        accept_offer(offer);
        return;
    }
    if (deal_.round >= 2) {
        io_.line("\"You are wasting my time.  Good day!\"");
        next_trade_step();
        return;
    }
    // The port gives ground: half-way from its price to its limit.
    deal_.price += (deal_.limit - deal_.price) / 2;
    ++deal_.round;
    const char* opening = deal_.round == 2 ? "\"Our final offer is "
                          : deal_is_sale() ? "\"We'll buy them for "
                                           : "\"We'll sell them for ";
    io_.line(opening, deal_.price, " credits.\"");
    ask_offer();
}

void Game::accept_offer(int offer) {
    const std::size_t c = deal_commodity();
    io_.line("\"We'll take them!\" ");
    if (deal_is_sale()) {
        ship_.credits += offer;
        ship_.cargo[c] -= deal_.quantity;
    } else {
        ship_.credits -= offer;
        ship_.cargo[c] += deal_.quantity;
    }
    port_to_change().amount[c] -= deal_.quantity;
    next_trade_step();
}

} // namespace sim
