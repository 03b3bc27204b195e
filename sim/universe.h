// The Zentarium universe: sectors on the cells of the map template, their warps and ports.
//
// generate_universe lays sector 1 on the template's sector-1 cell and the numbers 2..N,
// shuffled by the seed, on the N-1 other cells nearest it (by hex distance, ties by row and
// then column; with the default N = 1000 that is every cell). Each sector warps to the sectors
// in the neighbouring cells, kept by direction 1..6, so its "Warps lead to" list comes out in
// direction order. A seeded few warps are then removed in both directions, never one that
// would cut the universe in two nor one of sector 1's. Ports get a class 0 to 4, a name, a
// stock, prices and a hidden haggling margin, all from the same seed.
#pragma once

#include "sim/grid.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace sim {

enum class Commodity { Ore, Organics, Equipment };
inline constexpr int commodity_count = 3;
inline constexpr std::array<const char*, commodity_count> commodity_names{"Ore", "Organics",
                                                                          "Equipment"};

struct Port {
    int port_class = -1; // -1: no port; 0: the special port; 1..4: trading ports
    std::string name;
    std::array<bool, commodity_count> buying{};           // true: the port buys it from players
    std::array<int, commodity_count> amount{};            // units it will still trade
    std::array<int, commodity_count> max_amount{};        // its capacity
    std::array<int, commodity_count> unit_price_tenths{}; // price of one unit, in 1/10 credit
    int margin_percent = 0; // how far from its price the port will go when haggling
};

struct Sector {
    int number = 0;
    Cell cell;
    std::array<int, direction_count> warp_by_direction{}; // 0: no warp that way
    std::string region;
    Port port;
    int fighters = 0;
    std::string other_ship; // empty: none
};

class Universe {
  public:
    int sector_count() const { return static_cast<int>(sectors_.size()) - 1; }
    bool exists(int number) const { return number >= 1 && number <= sector_count(); }
    const Sector& sector(int number) const { return sectors_[static_cast<std::size_t>(number)]; }
    Sector& sector(int number) { return sectors_[static_cast<std::size_t>(number)]; }
    // The warps in direction order 1..6, missing ones left out.
    std::vector<int> warps(int number) const;
    bool adjacent(int from, int to) const;

  private:
    friend Universe generate_universe(std::uint64_t seed, int sector_count);
    std::vector<Sector> sectors_; // index = sector number; index 0 unused
};

Universe generate_universe(std::uint64_t seed, int sector_count);

// The unit price of a commodity at a port for the trade classes; used by generation and tests.
inline constexpr std::array<int, commodity_count> base_unit_price{25, 45, 70};

} // namespace sim
