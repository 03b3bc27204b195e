// The Zentarium door game, as one caller plays it.
//
// The game reads the board's universe, and keeps a copy of its own of each port whose stock the
// caller's trades changed, made at the port's first change: no other caller sees its trades, and
// a game that trades copies a port, not the universe. It owns the caller's ship. It speaks through
// a Dialog: every command answers, then asks the next question. The texts the terminal program
// recognises are fixed here exactly: the command prompt "ZN2 Command? ", the sector display
// ("Sector  : ", "Port   : ... class N (...)" or "Port   None", "Warps lead to "), the trade
// dialogue and the computer's prompts and reports. Nothing in the game colours its text, so every
// line begins with its own words.
#pragma once

#include "sim/dialog.h"
#include "sim/universe.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace sim {

inline constexpr int starting_credits = 5000;
inline constexpr int ship_holds = 20;

struct Ship {
    int sector = 1;
    int credits = starting_credits;
    std::array<int, commodity_count> cargo{};
    int free_holds() const { return ship_holds - cargo[0] - cargo[1] - cargo[2]; }
};

// Whether the computer malfunctions on the caller's `entry`-th visit (1-based). The first
// visit of a game always works, so a terminal program's greeting query is answered.
bool computer_malfunctions(std::uint64_t seed, int entry);

class Game {
  public:
    // universe must outlive the game (the board's, made once for every caller).
    Game(Dialog& dialog, const Universe& universe, std::uint64_t seed,
         std::function<void()> on_leave);

    // The title screen, its pauses, the current sector and the command prompt.
    void enter();
    const Ship& ship() const { return ship_; }

  private:
    // One commodity's deal at the port: what is traded and how the haggling stands.
    struct Deal {
        int step = 0; // 0..2: selling ore, organics, equipment; 3..5: buying them
        int quantity = 0;
        int price = 0; // the port's current figure
        int limit = 0; // the port's hidden limit: highest it pays, lowest it takes
        int round = 0; // 0: first price, 1: counter-offer made, 2: final offer made
    };

    void command_prompt();
    void on_command(char key);
    void display_sector(int number);
    void move_to(std::optional<long> number);
    void show_ship();
    void show_help();
    void confirm_quit();

    // The on-board computer.
    void enter_computer();
    void computer_prompt();
    void on_computer(char key);
    void port_report(std::optional<long> number);
    void scan_sector(std::optional<long> number);

    // Trading at the port.
    void dock();
    void start_trade();
    void next_trade_step();
    void ask_quantity();
    void on_quantity(std::optional<long> number);
    void ask_offer();
    void on_offer(std::optional<long> number);
    void accept_offer(int offer);
    void show_purse();

    bool deal_is_sale() const { return deal_.step < commodity_count; }
    std::size_t deal_commodity() const {
        return static_cast<std::size_t>(deal_.step % commodity_count);
    }
    const Universe& universe() const { return universe_; }
    // A sector's port as this game sees it: its own copy once it traded there.
    const Port& port_in(int sector) const;
    const Port& port() const { return port_in(ship_.sector); }
    // The port of the ship's sector, about to change: the game's own copy from now on.
    Port& port_to_change();
    int default_quantity() const;

    Dialog& io_;
    const Universe& universe_;
    std::vector<std::pair<int, Port>> own_ports_; // by sector, in the order first changed
    std::uint64_t seed_;
    std::function<void()> on_leave_;
    Ship ship_;
    int computer_visits_ = 0;
    Deal deal_;
};

// "Warps lead to 2, 3, 4": a sector's warps in direction order, appended to `text`.
void append_warps_line(Text& text, const Universe& universe, int number);

// The port line of a sector display and a scan, appended to `text`: "Port   : NAME, class N
// (...)" or "Port   None".
void append_port_line(Text& text, const Port& port);
std::string port_line(const Port& port);

} // namespace sim
