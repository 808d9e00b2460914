// The frame placements write the bits of the one-value-at-a-time forms to
// every place (and leave the others), for every range of zero bins, with and
// without a transient and a mask, and for zeros of both signs and NaN.

#include "restoration/noise/frame_placement.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace ktr {
namespace {

using Complex = std::complex<double>;

constexpr std::int32_t kSize = 16;
constexpr std::int32_t kBins = kSize / 2 + 1;
// A bit reversal of 0 .. 15: every place differs from its index but 0, 6, 9, 15.
constexpr std::int32_t kPlaces[kSize] = {0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15};

const Complex kUnset{-7.0, -7.0};

bool sameBits(const std::vector<Complex>& a, const std::vector<Complex>& b)
{
    return std::memcmp(a.data(), b.data(), a.size() * sizeof(Complex)) == 0;
}

std::vector<double> values(std::uint64_t seed0)
{
    std::uint64_t seed = seed0;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<double> v;
    for (std::int32_t i = 0; i < 2 * kSize; ++i) {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        v.push_back(static_cast<double>(static_cast<std::int64_t>(seed >> 33) % 2001 - 1000) * 1e-3);
    }
    v[4] = -0.0;
    v[6] = 0.0;
    // NaN of both signs, at places that differ from array to array: no
    // operation meets two NaN of different bits, whose choice may differ.
    v[static_cast<std::size_t>((seed0 * 3 + 1) % 32)] = nan;
    v[static_cast<std::size_t>((seed0 * 7 + 2) % 32)] = -nan;
    return v;
}

// The bit reversal of 0 .. n - 1, n a power of two.
std::vector<std::int32_t> reversal(std::int32_t n)
{
    std::vector<std::int32_t> r(static_cast<std::size_t>(n));
    for (std::int32_t i = 0; i < n; ++i)
        for (std::int32_t bit = 1, to = n / 2; bit < n; bit *= 2, to /= 2)
            r[static_cast<std::size_t>(i)] |= (i & bit) != 0 ? to : 0;
    return r;
}

// Small counts, and whole frames of the sizes written in tiles.
TEST(FramePlacement, ProductsAndTheirTest)
{
    for (std::int32_t size : {kSize, 4096, 8192}) {
        const std::vector<std::int32_t> places = reversal(size);
        std::vector<double> x;
        for (std::uint64_t seed = 3; static_cast<std::int32_t>(x.size()) < size; ++seed) {
            const std::vector<double> more = values(seed);
            x.insert(x.end(), more.begin(), more.end());
        }
        for (std::int32_t n : {0, 1, 2, 7, kSize, size}) {
            if (n > size)
                continue;
            for (bool zeros : {false, true}) {
                std::vector<double> in(x.begin(), x.begin() + size);
                // Zeros of both signs only: no value is non-zero.
                if (zeros)
                    for (std::int32_t i = 0; i < size; ++i)
                        in[static_cast<std::size_t>(i)] = i % 2 == 0 ? 0.0 : -0.0;
                std::vector<Complex> got(static_cast<std::size_t>(size), kUnset), want(got);
                const bool found = placeProducts(in.data(), places.data(), got.data(), n);
                bool expected = false;
                for (std::int32_t i = 0; i < n; ++i) {
                    const double p = in[static_cast<std::size_t>(i)];
                    want[static_cast<std::size_t>(places[static_cast<std::size_t>(i)])] = {p, 0.0};
                    expected |= p != 0.0;
                }
                EXPECT_TRUE(sameBits(got, want)) << size << " " << n << " " << zeros;
                EXPECT_EQ(found, expected) << size << " " << n << " " << zeros;
            }
        }
    }
}

TEST(FramePlacement, ZeroBinsAndTheirMirrors)
{
    for (std::int32_t from = 0; from <= kBins; ++from) {
        for (std::int32_t to = from; to <= kBins; ++to) {
            std::vector<Complex> got(kSize, kUnset), want(kSize, kUnset);
            placeZeros(kPlaces, got.data(), from, to, kSize);
            for (std::int32_t i = from; i < to; ++i) {
                want[static_cast<std::size_t>(kPlaces[i])] = Complex{};
                if (i > 0 && i < kSize / 2)
                    want[static_cast<std::size_t>(kPlaces[kSize - i])] = std::conj(Complex{});
            }
            EXPECT_TRUE(sameBits(got, want)) << from << " " << to;
        }
    }
}

TEST(FramePlacement, SignalAndTransientWithTheirMirrors)
{
    const std::vector<double> a = values(5), b = values(11), m = values(13);
    std::vector<Complex> s, x;
    for (std::int32_t i = 0; i < kBins; ++i) {
        s.emplace_back(a[static_cast<std::size_t>(2 * i)], a[static_cast<std::size_t>(2 * i + 1)]);
        x.emplace_back(b[static_cast<std::size_t>(2 * i)], b[static_cast<std::size_t>(2 * i + 1)]);
    }
    for (bool withTransient : {false, true}) {
        for (bool masked : {false, true}) {
            const Complex* t = withTransient ? x.data() : nullptr;
            const double* c = masked ? m.data() : nullptr;
            std::vector<Complex> got(kSize, kUnset), want(kSize, kUnset);
            placeSignalAndTransient(s.data(), t, c, kPlaces, got.data(), kBins, kSize);
            for (std::int32_t i = 0; i < kBins; ++i) {
                const auto at = static_cast<std::size_t>(i);
                const double k = masked ? m[at] : 1.0;
                const Complex u = withTransient ? x[at] : Complex{};
                const Complex v = s[at];
                want[static_cast<std::size_t>(kPlaces[i])] = {k * (v.real() - u.imag()), k * (v.imag() + u.real())};
                if (i > 0 && i < kSize / 2)
                    want[static_cast<std::size_t>(kPlaces[kSize - i])] = {k * (v.real() + u.imag()),
                                                                          k * (u.real() - v.imag())};
            }
            EXPECT_TRUE(sameBits(got, want)) << withTransient << " " << masked;
        }
    }
}

} // namespace
} // namespace ktr
