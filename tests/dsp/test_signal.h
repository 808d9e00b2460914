#pragma once
// Deterministic pseudo-random test data, identical on every platform.

#include <cstdint>

namespace ktr::test {

// Uniform values in [-1, 1) from a 64-bit linear congruential generator.
class TestNoise {
public:
    explicit TestNoise(std::uint64_t seed) : state(seed * 2862933555777941757ULL + 3037000493ULL) {}

    double next()
    {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<double>(state >> 11) * (2.0 / 9007199254740992.0) - 1.0;
    }

private:
    std::uint64_t state;
};

} // namespace ktr::test
