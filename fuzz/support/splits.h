// Where a harness cuts its input into the pieces that arrive one read at a time: a small
// deterministic sequence (splitmix64) seeded from the input itself, so a reproducer replays the
// same cuts. Lengths run from 1 to max_piece, with single bytes common, as a line delivers them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "fuzz/support/harness_code.h"

namespace fuzz {

class Splits {
  public:
    HARNESS_CODE explicit Splits(uint64_t seed) : state_(seed) {}

    HARNESS_CODE uint64_t next() {
        uint64_t x = (state_ += 0x9E3779B97F4A7C15ull);
        x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
        x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
        return x ^ (x >> 31);
    }
    // A number in 0 .. n-1.
    HARNESS_CODE size_t below(size_t n) { return n == 0 ? 0 : size_t(next() % n); }
    // The length of the next piece, at most left.
    HARNESS_CODE size_t piece(size_t left, size_t max_piece = 64) {
        const size_t n = below(4) == 0 ? 1 : 1 + below(max_piece);
        return n < left ? n : left;
    }

  private:
    uint64_t state_;
};

} // namespace fuzz
