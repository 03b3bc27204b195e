// The universe against the map template's geometry, and its determinism.
#include "sim/game.h"
#include "sim/grid.h"
#include "sim/universe.h"

#include <gtest/gtest.h>

#include <set>

using namespace sim;

TEST(Grid, TemplateHasTheThousandCellsOfTheInitmapDrawing) {
    int cells = 0;
    // Counts the cells by asking about every position in the drawing's range, 101 rows by 124
    // columns, so the predicate and the list from template_cells are checked against the same
    // number separately.
    for (int row = 0; row <= 100; ++row) {
        for (int column = 0; column <= 123; ++column) cells += is_template_cell({row, column});
    }
    EXPECT_EQ(cells, 1000);
    EXPECT_EQ(template_cells().size(), 1000u);
    for (const Cell cell : {Cell{1, 7}, Cell{1, 121}, Cell{3, 4}, Cell{99, 118}, Cell{97, 7},
                            Cell{49, 67}, Cell{47, 70}}) {
        EXPECT_TRUE(is_template_cell(cell)) << cell.row << "," << cell.column;
    }
    // Near misses: {3, 7} has a column that is right for row 1 but not for row 3, {49, 68} is one
    // column beside a cell, and the last two lie past the right and bottom edges.
    for (const Cell cell : {Cell{0, 7}, Cell{1, 1}, Cell{1, 4}, Cell{3, 7}, Cell{2, 7},
                            Cell{49, 68}, Cell{99, 124}, Cell{101, 7}}) {
        EXPECT_FALSE(is_template_cell(cell)) << cell.row << "," << cell.column;
    }
    // A step along a row is six columns; a diagonal step is two rows and three columns.
    EXPECT_EQ(neighbour_cell({49, 67}, 4), (Cell{49, 61}));
    EXPECT_EQ(neighbour_cell({49, 67}, 2), (Cell{47, 70}));
}

// Each listed warp lies in its direction on the template, warps go both ways, and every
// sector can be reached.
void expect_geometric(const Universe& universe) {
    std::set<int> cell_keys;
    int missing_pairs = 0;
    for (int n = 1; n <= universe.sector_count(); ++n) {
        const Sector& sector = universe.sector(n);
        // Sectors are numbered from 1, with no gaps.
        ASSERT_EQ(sector.number, n);
        ASSERT_TRUE(is_template_cell(sector.cell));
        ASSERT_TRUE(cell_keys.insert(cell_key(sector.cell)).second) << "two sectors share a cell";
        for (int d = 1; d <= direction_count; ++d) {
            const int w = sector.warp_by_direction[static_cast<std::size_t>(d - 1)];
            // 0 stands for no warp in that direction, at the border or where one was left out.
            if (w == 0) {
                ++missing_pairs;
                continue;
            }
            ASSERT_TRUE(universe.exists(w));
            EXPECT_EQ(universe.sector(w).cell, neighbour_cell(sector.cell, d));
            // The opposite of direction d, counted from 1 to 6: d = 1 gives 3 % 6 + 1 = 4, and d =
            // 4 gives 6 % 6 + 1 = 1.
            const int back = (d + 2) % direction_count + 1;
            EXPECT_EQ(universe.sector(w).warp_by_direction[static_cast<std::size_t>(back - 1)], n);
        }
    }
    // A depth-first walk from sector 1. The vector has one extra place so that it can be indexed
    // by sector number.
    std::vector<bool> seen(static_cast<std::size_t>(universe.sector_count()) + 1);
    std::vector<int> stack{1};
    seen[1] = true;
    int reached = 1;
    while (!stack.empty()) {
        const int n = stack.back();
        stack.pop_back();
        for (const int w : universe.warps(n)) {
            if (!seen[static_cast<std::size_t>(w)]) {
                // Marked when pushed, not when popped, so a sector with several warps leading to
                // it is stacked and counted once.
                seen[static_cast<std::size_t>(w)] = true;
                ++reached;
                stack.push_back(w);
            }
        }
    }
    EXPECT_EQ(reached, universe.sector_count());
}

TEST(Universe, DefaultFillsTheTemplateWithSectorOneAtItsCell) {
    const Universe universe = generate_universe(1, 1000);
    // The loops below ask for sectors up to 1000, so a wrong count has to end the test here.
    ASSERT_EQ(universe.sector_count(), 1000);
    EXPECT_EQ(universe.sector(1).cell, sector_one_cell);
    EXPECT_EQ(universe.warps(1).size(), 6u);
    // A failed ASSERT inside the helper returns from the helper only; the rest of this test still
    // runs.
    expect_geometric(universe);

    // A seeded few warps are missing inside the grid (not only at its border).
    int interior_short = 0;
    for (int n = 1; n <= 1000; ++n) {
        int geometric = 0;
        for (int d = 1; d <= direction_count; ++d) {
            geometric += is_template_cell(neighbour_cell(universe.sector(n).cell, d));
        }
        // With 1000 sectors on 1000 cells every template cell is taken, so a sector with six
        // template neighbours and fewer than six warps has lost one that geometry allowed. A
        // missing warp between two such sectors counts twice, once from each end.
        if (geometric == 6 && universe.warps(n).size() < 6) ++interior_short;
    }
    EXPECT_GT(interior_short, 0);
    EXPECT_LT(interior_short, 60);
}

TEST(Universe, SameSeedSameUniverseOtherSeedAnother) {
    const Universe a = generate_universe(7, 1000), b = generate_universe(7, 1000);
    const Universe c = generate_universe(8, 1000);
    int differences = 0;
    for (int n = 1; n <= 1000; ++n) {
        EXPECT_EQ(a.sector(n).cell, b.sector(n).cell);
        EXPECT_EQ(a.warps(n), b.warps(n));
        EXPECT_EQ(a.sector(n).port.port_class, b.sector(n).port.port_class);
        EXPECT_EQ(a.sector(n).port.unit_price_tenths, b.sector(n).port.unit_price_tenths);
        // Only the cells are compared with the other seed. The limit below is short of 1000
        // because some sectors may land on the same cell under both seeds.
        differences += !(a.sector(n).cell == c.sector(n).cell);
    }
    EXPECT_GT(differences, 900);
    expect_geometric(c);
}

TEST(Universe, FewerSectorsTakeTheCellsNearestSectorOne) {
    const Universe one = generate_universe(1, 1);
    ASSERT_EQ(one.sector_count(), 1);
    // A lone sector has no neighbour to warp to.
    EXPECT_TRUE(one.warps(1).empty());

    // Seven sectors: sector 1 and its ring of six.
    const Universe seven = generate_universe(1, 7);
    ASSERT_EQ(seven.sector_count(), 7);
    std::set<int> ring;
    for (int d = 1; d <= direction_count; ++d)
        ring.insert(cell_key(neighbour_cell(sector_one_cell, d)));
    // Which sector gets which cell of the ring is left open. As expect_geometric rejects shared
    // cells, six sectors that all lie in the ring must fill it.
    for (int n = 2; n <= 7; ++n) EXPECT_EQ(ring.count(cell_key(seven.sector(n).cell)), 1u);
    expect_geometric(seven);

    // 19 is 1 + 6 + 12, two whole rings round sector 1. 100 stops inside a ring, since five rings
    // make 91 and six make 127.
    for (const int count : {19, 100, 500}) {
        const Universe universe = generate_universe(3, count);
        EXPECT_EQ(universe.sector_count(), count);
        EXPECT_EQ(universe.sector(1).cell, sector_one_cell);
        expect_geometric(universe);
    }
}

TEST(Universe, PortsHaveClassesZeroToFourAndTradingPays) {
    const Universe universe = generate_universe(1, 1000);
    EXPECT_EQ(universe.sector(1).port.port_class, 0);
    std::array<int, 5> per_class{};
    // Both start at the far end of their range, so the first port seen replaces them.
    int lowest_buying = 1 << 30, highest_selling = 0;
    for (int n = 1; n <= 1000; ++n) {
        const Port& port = universe.sector(n).port;
        // A negative class means the sector has no port.
        if (port.port_class < 0) continue;
        ASSERT_LE(port.port_class, 4);
        ++per_class[static_cast<std::size_t>(port.port_class)];
        for (std::size_t c = 0; c < commodity_count; ++c) {
            // Compare per unit of the base price, so commodities can share one scale.
            const int relative = port.unit_price_tenths[c] * 10 / base_unit_price[c];
            if (port.buying[c])
                lowest_buying = std::min(lowest_buying, relative);
            else
                highest_selling = std::max(highest_selling, relative);
        }
    }
    EXPECT_EQ(per_class[0], 1);
    for (int k = 1; k <= 4; ++k) EXPECT_GT(per_class[static_cast<std::size_t>(k)], 50) << k;
    // The worst price paid by a buying port still beats the dearest selling port, so carrying a
    // commodity from any seller to any buyer gains, whichever two ports are chosen.
    EXPECT_GT(lowest_buying, highest_selling);

    // Sector 1 sells ore, and a neighbour always buys it.
    for (const std::uint64_t seed : {1u, 2u, 3u, 42u, 1234u}) {
        const Universe u = generate_universe(seed, 1000);
        bool buyer = false;
        // The class is looked at first, so a neighbour without a port does not count, whatever its
        // buying flags hold.
        for (const int w : u.warps(1))
            buyer |= u.sector(w).port.port_class >= 0 && u.sector(w).port.buying[0];
        EXPECT_TRUE(buyer) << "seed " << seed;
    }
}

TEST(Computer, MalfunctionsNowAndThenButNeverOnTheFirstVisit) {
    int failures = 0;
    for (std::uint64_t seed = 0; seed < 100; ++seed) {
        EXPECT_FALSE(computer_malfunctions(seed, 1));
        // Ten later visits for each of 100 seeds make 1000 samples; the limits below allow a rate
        // between 5 and 35 percent.
        for (int entry = 2; entry <= 11; ++entry) failures += computer_malfunctions(seed, entry);
    }
    EXPECT_GT(failures, 50); // of 1000 visits
    EXPECT_LT(failures, 350);
}
