// The on-board computer: port reports and sector scans, and its occasional malfunction.
#include "sim/game.h"
#include "sim/rng.h"

namespace sim {

// Seed and visit number are mixed into one value, and the visit fails when that value divides by 6
// without remainder, one remainder of six. No state is kept here: the count of visits is the
// caller's to keep.
bool computer_malfunctions(std::uint64_t seed, int entry) {
    if (entry <= 1) return false;
    return mix64(seed * 0x100000001B3ull + static_cast<std::uint64_t>(entry)) % 6 == 0;
}

// The visit is counted before the test, so a new game's first visit asks about entry 1, not 0. A
// failed visit counts too, so the next C is judged by a new number instead of meeting the same
// verdict again.
void Game::enter_computer() {
    ++computer_visits_;
    if (computer_malfunctions(seed_, computer_visits_)) {
        io_.line("** I'm Sorry, my computer banks have malfunctioned **");
        command_prompt();
        return;
    }
    io_.line("<Computer activated>");
    computer_prompt();
}

// The lambda keeps the game's address until a key arrives, so the game must stay where it is while
// the question is open.
void Game::computer_prompt() {
    io_.ask_key("\r\nComputer Operation? ", [this](char key) { on_computer(key); });
}

// The key comes upper-cased from the dialog. Each case must end in a new question, since the
// dialog drops keys while none is open; for P and S the prompt comes from port_report() and
// scan_sector().
void Game::on_computer(char key) {
    switch (key) {
    case 'P':
        io_.ask_number(
            "What sector number is the port in? ",
            [this](std::optional<long> n) { port_report(n); }, true);
        return;
    case 'S':
        io_.ask_number(
            "Scan which sector? ", [this](std::optional<long> n) { scan_sector(n); }, true);
        return;
    case 'X':
        io_.line("<Computer deactivated>");
        command_prompt();
        return;
    case '?':
        io_.text("\r\n"
                 "<P> Port report for a sector\r\n"
                 "<S> Scan your own or a neighbouring sector\r\n"
                 "<X> Leave the computer\r\n");
        computer_prompt();
        return;
    default:
        io_.text("Unknown computer command. Press ? for the list.\r\n");
        computer_prompt();
        return;
    }
}

void Game::port_report(std::optional<long> number) {
    io_.line();
    // The order matters: the number is looked up as a port only once the universe is known to have
    // that sector. A negative class means the sector has no port.
    const bool known = number && universe().exists(static_cast<int>(*number)) &&
                       port_in(static_cast<int>(*number)).port_class >= 0;
    if (!known) {
        io_.line("I have no information about that port.");
        computer_prompt();
        return;
    }
    const Port& port = port_in(static_cast<int>(*number));
    io_.line("Commerce report for ", port.name, ", sector ", *number, ":");
    if (port.port_class == 0) {
        io_.line("Cargo of every kind for sale, at the harbour's own prices.");
    } else {
        static constexpr std::array<const char*, commodity_count> labels{"Ore.......", "Organics..",
                                                                         "Equipment."};
        // The labels stand in the same order as the port's buying and amount arrays, so a
        // reordering must touch all three.
        for (std::size_t c = 0; c < commodity_count; ++c) {
            io_.line(labels[c], port.buying[c] ? " Buying " : " Selling ", port.amount[c]);
        }
    }
    computer_prompt();
}

void Game::scan_sector(std::optional<long> number) {
    io_.line();
    // A missing number or one past the last sector becomes 0, which stands for no sector: with 100
    // sectors, 101 gives 0 and is refused below before any sector is looked up.
    const int target =
        number && *number <= universe().sector_count() ? static_cast<int>(*number) : 0;
    if (target == 0 || (target != ship_.sector && !universe().adjacent(ship_.sector, target))) {
        io_.line("You can only scan your own sector and its neighbours.");
        computer_prompt();
        return;
    }
    const Sector& sector = universe().sector(target);
    io_.line("Sector  : ", target, " in ", sector.region, ".");
    io_.line([&](Text& text) { append_port_line(text, port_in(target)); });
    io_.line();
    io_.line("Other Ships");
    if (sector.other_ship.empty()) {
        io_.line("   None");
    } else {
        io_.line("   ", sector.other_ship);
    }
    io_.line();
    io_.line("Fighters defending sector");
    if (sector.fighters > 0) {
        io_.line("   ", sector.fighters, " fighters");
    } else {
        io_.line("   None");
    }
    io_.line();
    io_.line([&](Text& text) { append_warps_line(text, universe(), target); });
    computer_prompt();
}

} // namespace sim
