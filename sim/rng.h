// A small deterministic random source for the stand-in BBS.
//
// The universe, the ports and the computer's malfunctions must come out the same for a given
// seed on every machine and every run, so the sim uses its own generator (splitmix64) and its
// own range reduction instead of the standard distributions, whose results differ between
// library implementations.
#pragma once

#include <cstdint>

namespace sim {

// One step of splitmix64: a good 64-bit mix of any input, also used as a hash.
constexpr std::uint64_t mix64(std::uint64_t x) {
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

class Rng {
  public:
    explicit Rng(std::uint64_t seed) : state_(seed) {}

    std::uint64_t next() {
        std::uint64_t value = mix64(state_);
        state_ += 0x9E3779B97F4A7C15ull;
        return value;
    }
    // A number in 0 .. n-1 (n > 0); the tiny modulo bias does not matter for a game.
    int below(int n) { return static_cast<int>(next() % static_cast<std::uint64_t>(n)); }
    // A number in lo .. hi, both included.
    int between(int lo, int hi) { return lo + below(hi - lo + 1); }
    bool chance_percent(int percent) { return below(100) < percent; }

  private:
    std::uint64_t state_;
};

} // namespace sim
