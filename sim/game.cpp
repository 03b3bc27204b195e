/*
 * Plays the door from its title screen to the way back to the board. enter() leads through two
 * pauses to the first sector display and the command prompt, and on_command() then carries out a
 * key or passes it to the trading or computer code. No method waits for input: it leaves a
 * question with the dialog and returns, so a command has to end by asking the next one. Ports are
 * read through port_in(), which prefers the game's own changed copies to the shared universe.
 */
#include "sim/game.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

namespace sim {

namespace {

constexpr std::array<const char*, 3> class_trades{"Buy", "Sell", ""};

// "(Buy Ore, Sell Org, Buy Equ)" for a trading port, "(Special)" for the special port, appended.
// A trading port's summary is one of eight, by what it buys: each is made once.
void append_trade_summary(Text& text, const Port& port) {
    // The special port leaves before its buying flags are looked at; the summaries below describe
    // trading ports alone.
    if (port.port_class == 0) {
        text += "(Special)";
        return;
    }
    using Summaries = std::array<std::string, 1 << commodity_count>; // by the bits of `buying`
    // Built at the first call and kept, so later calls just append a finished string.
    static const Summaries summaries = [] {
        static constexpr std::array<const char*, commodity_count> short_names{"Ore", "Org", "Equ"};
        Summaries made;
        for (std::size_t bits = 0; bits < made.size(); ++bits) {
            std::string& summary = made[bits];
            summary += '(';
            for (std::size_t c = 0; c < commodity_count; ++c) {
                if (c > 0) summary += ", ";
                // A set bit means the port buys and picks entry 0, "Buy". Bits 5, binary 101, give
                // "(Buy Ore, Sell Org, Buy Equ)".
                summary += class_trades[(bits >> c) & 1 ? 0 : 1];
                summary += ' ';
                summary += short_names[c];
            }
            summary += ')';
        }
        return made;
    }();
    std::size_t bits = 0;
    for (std::size_t c = 0; c < commodity_count; ++c)
        if (port.buying[c]) bits |= std::size_t{1} << c;
    text += summaries[bits];
}

struct CommandHelp {
    char key;
    const char* text;
};
// The help screen shows these in this order. The keys are handled separately in on_command(), so a
// new command needs an entry in both places.
constexpr std::array<CommandHelp, 7> command_help{{
    {'D', "Display the sector you are in"},
    {'M', "Move to a neighbouring sector"},
    {'P', "Port: dock and trade"},
    {'C', "The on-board computer"},
    {'I', "Your ship: credits, holds and cargo"},
    {'?', "This list"},
    {'Q', "Quit and return to the board"},
}};

} // namespace

// The display lines are made often (every D, every move): each goes straight into the text.
void append_port_line(Text& text, const Port& port) {
    if (port.port_class < 0) {
        text += "Port   None";
        return;
    }
    text += "Port   : ";
    text += port.name;
    text += ", class ";
    append_number(text, port.port_class);
    text += ' ';
    append_trade_summary(text, port);
}

// Put together in place: at most six numbers and their commas.
void append_warps_line(Text& text, const Universe& universe, int number) {
    static constexpr std::string_view lead = "Warps lead to ";
    // Room is made for the longest case: each direction with a full-length number and two bytes
    // for its comma and blank. The pointers lead into the text's own storage, so nothing else may
    // be appended to it until written_to() has set the new end.
    char* const line = text.room_for(lead.size() + direction_count * (Text::decimal_bytes + 2));
    char* end = Text::put(line, lead.data(), lead.size());
    bool any = false;
    for (const int next : universe.sector(number).warp_by_direction) {
        // A 0 marks a direction without a warp. Warps of 0, 2, 0, 7 read "2, 7", as the comma goes
        // in only once a number has been written.
        if (next == 0) continue;
        if (any) {
            *end++ = ',';
            *end++ = ' ';
        }
        end = Text::put_decimal(end, next);
        any = true;
    }
    text.written_to(end);
    // This append comes after written_to(), when the text's length is right again.
    if (!any) text += "(none)";
}

std::string port_line(const Port& port) {
    Text text;
    append_port_line(text, port);
    return text.str();
}

Game::Game(Dialog& dialog, const Universe& universe, std::uint64_t seed,
           std::function<void()> on_leave)
    : io_(dialog), universe_(universe), seed_(seed), on_leave_(std::move(on_leave)) {}

// A game trades at a handful of ports: a short list searched in order does.
const Port& Game::port_in(int sector) const {
    // An own copy must win over the universe's port, or the caller would see the stock as it was
    // before the trades.
    for (const auto& [number, port] : own_ports_)
        if (number == sector) return port;
    return universe_.sector(sector).port;
}

// The first change at a port copies it from the universe into the list, and later ones find that
// copy. Adding a copy may move the list in memory, so a reference got earlier from port_in() or
// from here must not be used after a call that adds one.
Port& Game::port_to_change() {
    for (auto& [number, port] : own_ports_)
        if (number == ship_.sector) return port;
    return own_ports_.emplace_back(ship_.sector, universe_.sector(ship_.sector).port).second;
}

// The title and the news are said at every entry, each as one piece.
void Game::enter() {
    io_.text("\r\n"
             "      .        *           .        +          .       *\r\n"
             "   *       .        .   Z E N T A R I U M   .       .        *\r\n"
             "      +          .        *          .          +        .\r\n"
             "\r\n"
             "              Welcome to Zentarium\r\n"
             "\r\n"
             "        A game of trade between the stars, one warp at a time.\r\n"
             "\r\n");
    // press_any_key() returns at once, so whatever follows the pause has to stand inside the
    // lambda. The second pause can be asked from within the first one's answer because the dialog
    // took that continuation out before running it.
    io_.press_any_key([this] {
        io_.text("\r\n"
                 "News from the frontier:\r\n"
                 "  Ore prices climb in the outer marches; organics are plentiful.\r\n"
                 "  Traders report the computer banks of older ships acting up.\r\n"
                 "\r\n");
        io_.line("You command a merchant ship with ", ship_holds, " cargo holds and ",
                 ship_.credits, " credits.");
        io_.line();
        io_.press_enter([this] {
            display_sector(ship_.sector);
            command_prompt();
        });
    });
}

// The question is stored and control goes back to the caller of feed(). A long game therefore does
// not nest its calls deeper with every command.
void Game::command_prompt() {
    io_.ask_key("\r\nZN2 Command? ", [this](char key) { on_command(key); });
}

void Game::on_command(char key) {
    switch (key) {
    case 'D':
        display_sector(ship_.sector);
        command_prompt();
        return;
    case 'M':
        // Leading CRs are not skipped here, so CR alone gives no number and move_to() goes quietly
        // back to the prompt.
        io_.ask_number("To which sector? ", [this](std::optional<long> n) { move_to(n); });
        return;
    case 'P': dock(); return;
    case 'C': enter_computer(); return;
    case 'I':
        show_ship();
        command_prompt();
        return;
    case '?':
        show_help();
        command_prompt();
        return;
    case 'Q': confirm_quit(); return;
    default:
        io_.text("Unknown command. Press ? for the list of commands.\r\n");
        command_prompt();
        return;
    }
}

// Asks no question of its own, so its callers must follow it with a prompt. The number has to be a
// sector of the universe, as it is looked up unchecked.
void Game::display_sector(int number) {
    const Sector& sector = universe().sector(number);
    io_.line();
    io_.line("Sector  : ", number, " in ", sector.region, ".");
    // Capturing by reference is fine for a writer, which runs before line() returns; a question's
    // continuation runs later, when these locals are gone.
    io_.line([&](Text& text) { append_port_line(text, port_in(number)); });
    if (!sector.other_ship.empty()) io_.line("Ships   : ", sector.other_ship);
    if (sector.fighters > 0) io_.line("Fighters: ", sector.fighters, " (defensive)");
    io_.line([&](Text& text) { append_warps_line(text, universe(), number); });
}

void Game::move_to(std::optional<long> number) {
    if (!number) {
        command_prompt();
        return;
    }
    // The range is checked before the value is narrowed to int; a number past the last sector
    // becomes 0.
    const int target = *number <= universe().sector_count() ? static_cast<int>(*number) : 0;
    // The ship's own sector is tested before the warps, so naming it gets its own message and a
    // fresh display, and the ship stays put.
    if (target == ship_.sector) {
        io_.line("You are already in that sector.");
        display_sector(target);
    } else if (!universe().adjacent(ship_.sector, target)) {
        io_.line("You can't get there from here!");
    } else {
        io_.line("Warping...");
        ship_.sector = target;
        display_sector(target);
    }
    command_prompt();
}

void Game::show_ship() {
    io_.line();
    io_.line("Credits : ", ship_.credits);
    // The empty holds are worked out from the cargo, not stored: 5 ore, 3 organics and 2 equipment
    // leave 10 of 20.
    io_.line("Holds   : ", ship_holds, " (", ship_.free_holds(), " empty)");
    io_.line("Cargo   : Ore ", ship_.cargo[0], ", Organics ", ship_.cargo[1], ", Equipment ",
             ship_.cargo[2]);
    io_.line("Location: sector ", ship_.sector);
}

void Game::show_help() {
    // Put together from command_help at the first call and reused after that.
    static const std::string list = [] {
        std::string text = "\r\n";
        for (const CommandHelp& help : command_help) {
            text += std::string("<") + help.key + "> " + help.text;
            text += "\r\n";
        }
        return text;
    }();
    io_.text(list);
}

void Game::confirm_quit() {
    io_.ask_key(
        "Leave Zentarium for now? (Y/N) [N] ",
        [this](char key) {
            // CR counts as an answer here and arrives as '\r', so it means No, as does any key but
            // Y.
            if (key != 'Y') {
                command_prompt();
                return;
            }
            io_.line("Returning to the board's main menu...");
            // No prompt follows, and the dialog ignores keys until one is asked, so the next
            // question is left to the callback.
            on_leave_();
        },
        true);
}

} // namespace sim
