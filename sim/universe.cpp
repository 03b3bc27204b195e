/*
 * Builds the game map from a seed and a sector count, and looks up the warps between its sectors.
 * generate_universe ranks the template cells by distance, numbers them, links neighbours through a
 * table from cell to number, then hands the sector vector to the helpers that take out warps,
 * place ports and add scenery. One Rng runs from the shuffle to the scenery, so adding, dropping
 * or moving a draw can change whatever is drawn after it for the same seed. Sector numbers index
 * the vector directly, and 0 stands for no sector or no warp.
 */
#include "sim/universe.h"

#include "sim/rng.h"

#include <algorithm>
#include <deque>
#include <numeric>

namespace sim {

namespace {

// What each trading class buys (B) and sells (S), in the order ore, organics, equipment.
// Class 0 is the special port, which sells everything.
constexpr std::array<std::array<bool, commodity_count>, 5> class_buys{{
    {false, false, false}, // 0: S S S
    {true, true, false},   // 1: B B S
    {false, true, true},   // 2: S B B
    {true, false, true},   // 3: B S B
    {false, false, true},  // 4: S S B
}};

// The size of each name table is also the bound of its random pick, so it must match the entries:
// a size too large would leave null pointers to be picked.
constexpr std::array<const char*, 24> port_names{
    "Tranquility", "Halcyon",  "Meridian",  "Cinderfall", "Brightwater", "Kessel Gate",
    "Vantage",     "Oriel",    "Lowmarket", "Dunmore",    "Saltreach",   "Ironhold",
    "Greenhaven",  "Farpoint", "Quillon",   "Amberlight", "Stillwater",  "Corvane",
    "Harrowdeep",  "Sunspire", "Elderglen", "Moorfield",  "Ravenmoor",   "Westerly"};

constexpr std::array<const char*, 10> region_names{
    "The Reach",   "The Drift",    "The Shallows", "Emberfall", "The Verge",
    "Quiet Waste", "Hollow Stars", "The Tangle",   "Longdark",  "The Marches"};

constexpr std::array<const char*, 8> ship_owners{"Vex Marro",  "Ilsa Dorn",     "Teodor Qane",
                                                 "Mirela Sau", "Castor Vey",    "Juno Halke",
                                                 "Orrin Tull", "Sabe Lindqvist"};

constexpr std::array<const char*, 8> ship_names{"Kestrel",    "Long Odds", "Marigold", "Sable",
                                                "Wanderlust", "Hyperion",  "Tinker",   "Vagrant"};

// Hex distance of every template cell from sector 1's cell, by walking the grid.
std::vector<int> distances_from_sector_one() {
    // -1 marks a cell not reached yet. Cells leave the queue in order of distance, so the first
    // value written to a cell is its shortest and is never replaced.
    std::vector<int> distance(cell_key_limit, -1);
    std::deque<Cell> queue{sector_one_cell};
    distance[static_cast<std::size_t>(cell_key(sector_one_cell))] = 0;
    while (!queue.empty()) {
        const Cell cell = queue.front();
        queue.pop_front();
        for (int d = 1; d <= direction_count; ++d) {
            const Cell next = neighbour_cell(cell, d);
            if (!is_template_cell(next)) continue;
            auto& seen = distance[static_cast<std::size_t>(cell_key(next))];
            if (seen >= 0) continue;
            seen = distance[static_cast<std::size_t>(cell_key(cell))] + 1;
            queue.push_back(next);
        }
    }
    return distance;
}

// Walks outward from sector 1 and compares the number of sectors met with the number there are. A
// sector is marked when pushed, so it is counted once however many warps lead to it.
bool all_connected(const std::vector<Sector>& sectors) {
    const std::size_t count = sectors.size() - 1;
    std::vector<bool> seen(sectors.size(), false);
    std::vector<int> stack{1};
    seen[1] = true;
    std::size_t reached = 1;
    while (!stack.empty()) {
        const int number = stack.back();
        stack.pop_back();
        for (const int next : sectors[static_cast<std::size_t>(number)].warp_by_direction) {
            if (next == 0 || seen[static_cast<std::size_t>(next)]) continue;
            seen[static_cast<std::size_t>(next)] = true;
            ++reached;
            stack.push_back(next);
        }
    }
    return reached == count;
}

void set_warp_pair(std::vector<Sector>& sectors, int number, int direction, int value_there,
                   int value_back) {
    Sector& here = sectors[static_cast<std::size_t>(number)];
    const int other = here.warp_by_direction[static_cast<std::size_t>(direction - 1)];
    // The opposite direction is three steps round the six: 1 gives 3 % 6 + 1 = 4, and 5 gives 7 %
    // 6 + 1 = 2.
    const int opposite = (direction + 2) % direction_count + 1;
    here.warp_by_direction[static_cast<std::size_t>(direction - 1)] = value_there;
    sectors[static_cast<std::size_t>(other)]
        .warp_by_direction[static_cast<std::size_t>(opposite - 1)] = value_back;
}

// Removes about one warp in forty, keeping every sector reachable and sector 1 whole.
void remove_some_warps(std::vector<Sector>& sectors, Rng& rng) {
    const int count = static_cast<int>(sectors.size()) - 1;
    // 1000 sectors give 25 removals in at most 500 tries. Below 40 sectors this is 0 and the loop
    // draws nothing.
    const int wanted = count / 40;
    int removed = 0;
    for (int attempt = 0; attempt < wanted * 20 && removed < wanted; ++attempt) {
        const int number = rng.between(2, count);
        const int direction = rng.between(1, direction_count);
        Sector& here = sectors[static_cast<std::size_t>(number)];
        const int other = here.warp_by_direction[static_cast<std::size_t>(direction - 1)];
        if (other <= 1) continue;
        set_warp_pair(sectors, number, direction, 0, 0);
        if (all_connected(sectors)) {
            ++removed;
        } else {
            set_warp_pair(sectors, number, direction, other, number);
        }
    }
}

// Sets every field, so it can also replace an existing port. port_class indexes class_buys and
// must be 0 to 4, never the -1 of an empty sector.
void make_port(Port& port, int port_class, Rng& rng) {
    port.port_class = port_class;
    port.name = port_names[static_cast<std::size_t>(rng.below(port_names.size()))];
    port.buying = class_buys[static_cast<std::size_t>(port_class)];
    // Game::on_quantity turns this into the haggling limit: at 5 percent, a price of 200 gives 210
    // when the port buys and 190 when it sells.
    port.margin_percent = rng.between(3, 9);
    for (std::size_t c = 0; c < commodity_count; ++c) {
        port.max_amount[c] = rng.between(5, 30) * 100;
        port.amount[c] = port.max_amount[c] * rng.between(60, 100) / 100;
        // Ports that buy pay more than ports that sell ask, so carrying goods pays.
        const int factor_percent = port.buying[c] ? rng.between(110, 130) : rng.between(85, 100);
        // Dividing by 10 instead of 100 leaves the price in tenths: ore at 115 percent is 25 * 115
        // / 10 = 287, or 28.7 credits. It must stay above zero, because Game::default_quantity
        // divides by it.
        port.unit_price_tenths[c] = base_unit_price[c] * factor_percent / 10;
    }
}

void place_ports(std::vector<Sector>& sectors, Rng& rng) {
    const int count = static_cast<int>(sectors.size()) - 1;
    make_port(sectors[1].port, 0, rng);
    sectors[1].port.name = "Zentarium Prime";
    for (int number = 2; number <= count; ++number) {
        if (rng.chance_percent(45)) {
            make_port(sectors[static_cast<std::size_t>(number)].port, rng.between(1, 4), rng);
        }
    }
    // A newcomer can always buy ore at sector 1 and sell it next door.
    int first_free = 0;
    // One neighbour that buys ore is enough and ends the search; otherwise the first neighbour
    // without a port is remembered.
    for (const int next : sectors[1].warp_by_direction) {
        if (next == 0) continue;
        const Port& port = sectors[static_cast<std::size_t>(next)].port;
        if (port.port_class >= 0 && port.buying[0]) return;
        if (first_free == 0 && port.port_class < 0) first_free = next;
    }
    // With no free neighbour, the one in direction 1 has its port replaced by a class 1 port,
    // which buys ore. In a one-sector universe this is still 0 and no port is made.
    if (first_free == 0) first_free = sectors[1].warp_by_direction[0];
    if (first_free != 0) make_port(sectors[static_cast<std::size_t>(first_free)].port, 1, rng);
}

void add_scenery(Sector& sector, Rng& rng) {
    sector.region = sector.number == 1
                        ? "The Core"
                        : region_names[static_cast<std::size_t>(rng.below(region_names.size()))];
    // For sector 1 the test stops before the draw, so it never gets fighters and uses up no random
    // number here.
    if (sector.number != 1 && rng.chance_percent(15)) sector.fighters = rng.between(1, 40) * 5;
    if (rng.chance_percent(10)) {
        sector.other_ship =
            std::string(ship_names[static_cast<std::size_t>(rng.below(ship_names.size()))]) +
            ", owned by " + ship_owners[static_cast<std::size_t>(rng.below(ship_owners.size()))];
    }
}

} // namespace

std::vector<int> Universe::warps(int number) const {
    std::vector<int> list;
    for (const int next : sector(number).warp_by_direction) {
        if (next != 0) list.push_back(next);
    }
    return list;
}

// Checking `to` matters even though it is only searched for: 0 would otherwise match the slot of a
// missing warp.
bool Universe::adjacent(int from, int to) const {
    if (!exists(from) || !exists(to)) return false;
    const auto& warps = sector(from).warp_by_direction;
    return std::find(warps.begin(), warps.end(), to) != warps.end();
}

Universe generate_universe(std::uint64_t seed, int sector_count) {
    // At least one sector is needed, or the size of `numbers` below would wrap round.
    sector_count = std::clamp(sector_count, 1, template_cell_count);
    Rng rng(seed);

    // The patch of cells nearest sector 1.
    const std::vector<int> distance = distances_from_sector_one();
    std::vector<Cell> cells = template_cells();
    // Sector 1's cell has distance 0 and must come first, as the numbering below relies on it.
    // That holds only while the walk reaches every template cell, since a leftover -1 would sort
    // ahead of it.
    std::stable_sort(cells.begin(), cells.end(), [&](const Cell& a, const Cell& b) {
        return distance[static_cast<std::size_t>(cell_key(a))] <
               distance[static_cast<std::size_t>(cell_key(b))];
    });
    // Any cell kept has a neighbour one step nearer that sorted before it, so the patch is in one
    // piece.
    cells.resize(static_cast<std::size_t>(sector_count));

    // Sector 1 keeps its cell; the other numbers are shuffled over the rest.
    std::vector<int> numbers(static_cast<std::size_t>(sector_count) - 1);
    std::iota(numbers.begin(), numbers.end(), 2);
    // Shuffles from the back: each slot swaps with a random one at or before it, then stays fixed.
    for (std::size_t i = numbers.size(); i > 1; --i) {
        std::swap(numbers[i - 1],
                  numbers[static_cast<std::size_t>(rng.below(static_cast<int>(i)))]);
    }

    Universe universe;
    auto& sectors = universe.sectors_;
    sectors.resize(static_cast<std::size_t>(sector_count) + 1);
    // Cells outside the patch keep 0, which becomes "no warp" when copied below. The table must be
    // complete before any warp is looked up, hence the two loops.
    std::vector<int> number_at(cell_key_limit, 0);
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const int number = i == 0 ? 1 : numbers[i - 1];
        sectors[static_cast<std::size_t>(number)].number = number;
        sectors[static_cast<std::size_t>(number)].cell = cells[i];
        number_at[static_cast<std::size_t>(cell_key(cells[i]))] = number;
    }
    for (int number = 1; number <= sector_count; ++number) {
        Sector& sector = sectors[static_cast<std::size_t>(number)];
        for (int d = 1; d <= direction_count; ++d) {
            const Cell next = neighbour_cell(sector.cell, d);
            if (is_template_cell(next)) {
                sector.warp_by_direction[static_cast<std::size_t>(d - 1)] =
                    number_at[static_cast<std::size_t>(cell_key(next))];
            }
        }
    }
    remove_some_warps(sectors, rng);
    place_ports(sectors, rng);
    for (int number = 1; number <= sector_count; ++number) {
        add_scenery(sectors[static_cast<std::size_t>(number)], rng);
    }
    return universe;
}

} // namespace sim
