// The byte queue of the lines: first in, first out through the moves that give back its taken
// front, and memory bounded by what it holds, not by what went through it.
#include "platform/lines/byte_queue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <random>
#include <vector>

namespace {

// Pushes, blocks, takes and clears in a random order, against a std::deque doing the same; the
// takes run the queue empty now and then and leave it part full at other times, so the front is
// given back both ways.
TEST(ByteQueue, KeepsOrderWhateverMixOfAppendsAndTakes) {
    std::mt19937 random(15);
    pc::ByteQueue queue;
    std::deque<uint8_t> expected;
    uint8_t next = 0;
    for (int step = 0; step < 20000; ++step) {
        const unsigned what = random() % 16;
        if (what < 5) {
            queue.push_back(next);
            expected.push_back(next++);
        } else if (what < 8) {
            std::vector<uint8_t> block(random() % 300);
            for (uint8_t& b : block) b = next++;
            queue.append(block.data(), block.size());
            expected.insert(expected.end(), block.begin(), block.end());
        } else if (what < 15) {
            for (size_t n = random() % 200; n > 0 && !expected.empty(); --n) {
                ASSERT_EQ(queue.front(), expected.front()) << "step " << step;
                queue.pop_front();
                expected.pop_front();
            }
        } else if (random() % 8 == 0) {
            queue.clear();
            expected.clear();
        }
        ASSERT_EQ(queue.size(), expected.size()) << "step " << step;
        ASSERT_EQ(queue.empty(), expected.empty());
        ASSERT_TRUE(std::ranges::equal(queue.unread(), expected)) << "step " << step;
    }
}

// A download the UART never quite keeps up with: the queue never runs empty, yet a megabyte
// through it leaves it holding memory for about what it held at most.
TEST(ByteQueue, MemoryStaysBoundedWhenItNeverRunsEmpty) {
    pc::ByteQueue queue;
    const std::vector<uint8_t> block(4096, 'x');
    size_t most_held = 0;
    for (int round = 0; round < 256; ++round) {
        queue.append(block.data(), block.size());
        most_held = std::max(most_held, queue.size());
        for (size_t n = block.size() - (round % 2 == 0 ? 1 : 0); n > 0; --n) queue.pop_front();
        ASSERT_FALSE(queue.empty());
    }
    EXPECT_EQ(queue.size(), 128u);
    EXPECT_LE(queue.capacity(), 4 * most_held);
}

} // namespace
