// The frame placements write the bits of the one-value-at-a-time forms to
// every place (and leave the others), for every range of zero bins, with and
// without a transient and a mask, and for zeros of both signs and NaN.

#include "restoration/noise/frame_placement.h"

#include "dsp/cpu_features.h"
#include "restoration/noise/frame_placement_avx512.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

namespace ktr {
namespace {

using Complex = std::complex<double>;

constexpr std::int32_t kSize = 16;
constexpr std::int32_t kBins = kSize / 2 + 1;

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

TEST(FramePlacement, WindowedValuesAndTheirTest)
{
    const std::vector<double> x = values(3), w = values(9);
    const std::vector<std::int32_t> places = reversal(kSize);
    for (std::int32_t n : {0, 1, 2, 7, kSize}) {
        for (bool zeros : {false, true}) {
            std::vector<double> in(x.begin(), x.begin() + kSize);
            // Zeros of both signs only: no product is non-zero.
            if (zeros)
                for (std::int32_t i = 0; i < kSize; ++i)
                    in[static_cast<std::size_t>(i)] = i % 2 == 0 ? 0.0 : -0.0;
            std::vector<Complex> got(kSize, kUnset), want(kSize, kUnset);
            const bool found = placeWindowed(in.data(), w.data(), places.data(), got.data(), n);
            bool expected = false;
            for (std::int32_t i = 0; i < n; ++i) {
                const double p = in[static_cast<std::size_t>(i)] * w[static_cast<std::size_t>(i)];
                want[static_cast<std::size_t>(places[static_cast<std::size_t>(i)])] = {p, 0.0};
                expected |= p != 0.0;
            }
            EXPECT_TRUE(sameBits(got, want)) << n << " " << zeros;
            EXPECT_EQ(found, expected) << n << " " << zeros;
        }
    }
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

// Values for `count` places, made of the arrays of values () in turn.
std::vector<double> manyValues(std::uint64_t seed, std::int32_t count)
{
    std::vector<double> v;
    for (; static_cast<std::int32_t>(v.size()) < count; seed += 17) {
        const std::vector<double> more = values(seed);
        v.insert(v.end(), more.begin(), more.end());
    }
    return v;
}

// The 512-bit form for bit-reversal places, whole frames: every value to its
// place, and the test with a single value other than +-0 anywhere.
TEST(FramePlacement, ReversedProductsInLanes)
{
    if (!cpuHasAvx512())
        GTEST_SKIP() << "no AVX-512";
    for (std::int32_t size : {256, 512, 1024, 2048, 4096}) {
        const std::vector<std::int32_t> places = reversal(size);
        std::vector<double> x;
        for (std::uint64_t seed = 3; static_cast<std::int32_t>(x.size()) < size; ++seed) {
            const std::vector<double> more = values(seed);
            x.insert(x.end(), more.begin(), more.end());
        }
        std::vector<double> zeros(static_cast<std::size_t>(size));
        for (std::int32_t i = 0; i < size; ++i)
            zeros[static_cast<std::size_t>(i)] = i % 2 == 0 ? 0.0 : -0.0;
        std::vector<std::vector<double>> inputs{x, zeros};
        for (std::int32_t at : {0, 17, size - 1}) {
            inputs.push_back(zeros);
            inputs.back()[static_cast<std::size_t>(at)] =
                at == 17 ? std::numeric_limits<double>::denorm_min() : -1.0;
        }
        for (std::size_t k = 0; k < inputs.size(); ++k) {
            const std::vector<double>& in = inputs[k];
            std::vector<Complex> got(static_cast<std::size_t>(size), kUnset), want(got);
            const bool found = placeReversedAvx512(in.data(), places.data(), got.data(), size);
            const bool expected = placeProducts(in.data(), places.data(), want.data(), size);
            EXPECT_TRUE(sameBits(got, want)) << size << " " << k;
            EXPECT_EQ(found, expected) << size << " " << k;
            EXPECT_EQ(found, k != 1) << size << " " << k;
        }
        // Windowed ring samples, the frame inside the ring and across its end;
        // the window without NaN, so that no product meets two NaN (of
        // different bits, whose choice may differ).
        std::vector<double> w = manyValues(7, size);
        for (double& x : w)
            if (std::isnan(x))
                x = 0.5;
        std::vector<double> ring = manyValues(5, 2 * size);
        ring.resize(static_cast<std::size_t>(2 * size));
        const std::int64_t ringMask = 2 * size - 1;
        for (std::int64_t start : std::vector<std::int64_t>{0, 8, size, size + 8, 2 * size - 8, 7 * size}) {
            std::vector<double> samples(static_cast<std::size_t>(size));
            for (std::int32_t i = 0; i < size; ++i)
                samples[static_cast<std::size_t>(i)] = ring[static_cast<std::size_t>((start + i) & ringMask)];
            std::vector<Complex> got(static_cast<std::size_t>(size), kUnset), want(got);
            const bool found = placeWindowedReversedAvx512(ring.data(), start, ringMask, w.data(),
                                                           places.data(), got.data(), size);
            const bool expected = placeWindowed(samples.data(), w.data(), places.data(), want.data(), size);
            EXPECT_TRUE(sameBits(got, want)) << size << " " << start;
            EXPECT_EQ(found, expected) << size << " " << start;
        }
    }
}

void expectZeroBins(const std::vector<std::int32_t>& places, std::int32_t from, std::int32_t to)
{
    const auto size = static_cast<std::int32_t>(places.size());
    std::vector<Complex> got(places.size(), kUnset), want(got);
    placeZeros(places.data(), got.data(), from, to, size);
    for (std::int32_t i = from; i < to; ++i) {
        want[static_cast<std::size_t>(places[static_cast<std::size_t>(i)])] = Complex{};
        if (i > 0 && i < size / 2)
            want[static_cast<std::size_t>(places[static_cast<std::size_t>(size - i)])] = std::conj(Complex{});
    }
    EXPECT_TRUE(sameBits(got, want)) << size << " " << from << " " << to;
}

// Every range of a small frame; ranges of a frame placed in tiles, short
// and long ones (tiles from an eighth of the frame on), at its edges too.
TEST(FramePlacement, ZeroBinsAndTheirMirrors)
{
    const std::vector<std::int32_t> small = reversal(kSize);
    for (std::int32_t from = 0; from <= kBins; ++from)
        for (std::int32_t to = from; to <= kBins; ++to)
            expectZeroBins(small, from, to);
    const std::vector<std::int32_t> large = reversal(4096);
    for (const auto& [from, to] : std::vector<std::pair<std::int32_t, std::int32_t>>{
             {0, 2049}, {1, 2048}, {170, 2049}, {300, 1900}, {0, 5}, {2040, 2049}, {100, 611}, {100, 612}})
        expectZeroBins(large, from, to);
}

TEST(FramePlacement, SignalAndTransientWithTheirMirrors)
{
    for (std::int32_t size : {kSize, 256, 1024, 4096}) {
        const std::int32_t bins = size / 2 + 1;
        const std::vector<std::int32_t> places = reversal(size);
        const std::vector<double> a = manyValues(5, 2 * bins), b = manyValues(11, 2 * bins);
        const std::vector<double> m = manyValues(13, bins);
        std::vector<Complex> s, x;
        const auto hasNan = [](Complex v) { return std::isnan(v.real()) || std::isnan(v.imag()); };
        for (std::int32_t i = 0; i < bins; ++i) {
            s.emplace_back(a[static_cast<std::size_t>(2 * i)], a[static_cast<std::size_t>(2 * i + 1)]);
            x.emplace_back(b[static_cast<std::size_t>(2 * i)], b[static_cast<std::size_t>(2 * i + 1)]);
            // No bin meets NaN of both (of different bits, whose choice may differ).
            if (hasNan(s.back()) && hasNan(x.back()))
                x.back() = {0.25, -0.5};
        }
        for (bool withTransient : {false, true}) {
            for (bool masked : {false, true}) {
                const Complex* t = withTransient ? x.data() : nullptr;
                const double* c = masked ? m.data() : nullptr;
                std::vector<Complex> got(static_cast<std::size_t>(size), kUnset), want(got);
                placeSignalAndTransient(s.data(), t, c, places.data(), got.data(), bins, size);
                for (std::int32_t i = 0; i < bins; ++i) {
                    const auto at = static_cast<std::size_t>(i);
                    const double k = masked ? m[at] : 1.0;
                    const Complex u = withTransient ? x[at] : Complex{};
                    const Complex v = s[at];
                    want[static_cast<std::size_t>(places[at])] = {k * (v.real() - u.imag()),
                                                                  k * (v.imag() + u.real())};
                    if (i > 0 && i < size / 2)
                        want[static_cast<std::size_t>(places[static_cast<std::size_t>(size - i)])] = {
                            k * (v.real() + u.imag()), k * (u.real() - v.imag())};
                }
                EXPECT_TRUE(sameBits(got, want)) << size << " " << withTransient << " " << masked;
                // The 512-bit form for whole frames placed by bit reversal,
                // against the two-lane form, on a mask without NaN where the
                // bin's values hold one: no product meets two NaN (of
                // different bits, whose choice may differ).
                if (cpuHasAvx512() && size >= 256) {
                    std::vector<double> factors = m;
                    for (std::int32_t i = 0; i < bins; ++i) {
                        const auto at = static_cast<std::size_t>(i);
                        if (std::isnan(factors[at]) && (hasNan(s[at]) || (withTransient && hasNan(x[at]))))
                            factors[at] = 0.5;
                    }
                    const double* k = masked ? factors.data() : nullptr;
                    std::vector<Complex> lanes(static_cast<std::size_t>(size), kUnset), pairs(lanes);
                    placeSignalAndTransient(s.data(), t, k, places.data(), pairs.data(), bins, size);
                    placeSignalAndTransientAvx512(s.data(), t, k, places.data(), lanes.data(), size);
                    EXPECT_TRUE(sameBits(lanes, pairs)) << size << " " << withTransient << " " << masked;
                }
            }
        }
    }
}

} // namespace
} // namespace ktr
