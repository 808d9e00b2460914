#include "dsp/cpu_features.h"
#include "dsp/fft_plan.h"
#include "dsp/fft_input_order.h"
#include "dsp/fft_radix4.h"
#include "dsp/fft_radix4_kernels.h"
#include "dsp/power_of_two.h"

#include "tests/dsp/test_signal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <complex>
#include <cstdint>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

namespace ktr {
namespace {

using Complex = std::complex<double>;
using Signal = std::vector<Complex>;

constexpr double kEpsilon = std::numeric_limits<double>::epsilon();

Signal noiseSignal(std::int32_t n, std::uint64_t seed)
{
    test::TestNoise noise(seed);
    Signal x(static_cast<std::size_t>(n));
    for (Complex& v : x) {
        const double re = noise.next();
        v = Complex(re, noise.next());
    }
    return x;
}

// The definition, evaluated in long double for the bins [firstBin, endBin).
std::vector<std::complex<long double>> directDft(const Signal& x, bool inverse,
                                                 std::int64_t firstBin, std::int64_t endBin)
{
    const std::int64_t n = static_cast<std::int64_t>(x.size());
    const long double sign = inverse ? 1.0L : -1.0L;
    std::vector<std::complex<long double>> root(static_cast<std::size_t>(n));
    for (std::int64_t m = 0; m < n; ++m) {
        const long double angle = sign * 2.0L * std::numbers::pi_v<long double> *
                                  static_cast<long double>(m) / static_cast<long double>(n);
        root[static_cast<std::size_t>(m)] = {std::cos(angle), std::sin(angle)};
    }
    std::vector<std::complex<long double>> out;
    for (std::int64_t k = firstBin; k < endBin; ++k) {
        long double re = 0.0L, im = 0.0L;
        std::int64_t index = 0; // j k mod n (n is a power of two)
        for (std::int64_t j = 0; j < n; ++j, index = (index + k) & (n - 1)) {
            const std::complex<long double>& w = root[static_cast<std::size_t>(index)];
            const long double xr = x[static_cast<std::size_t>(j)].real();
            const long double xi = x[static_cast<std::size_t>(j)].imag();
            re += xr * w.real() - xi * w.imag();
            im += xr * w.imag() + xi * w.real();
        }
        out.emplace_back(re, im);
    }
    return out;
}

// Root-mean-square error of bins [firstBin, ...) relative to the rms of the
// exact spectrum.
double relativeRmsError(const Signal& got, const std::vector<std::complex<long double>>& exact,
                        std::int64_t firstBin)
{
    long double errorEnergy = 0.0L, energy = 0.0L;
    for (std::size_t k = 0; k < exact.size(); ++k) {
        const std::complex<long double> g(got[static_cast<std::size_t>(firstBin) + k].real(),
                                          got[static_cast<std::size_t>(firstBin) + k].imag());
        errorEnergy += std::norm(g - exact[k]);
        energy += std::norm(exact[k]);
    }
    return static_cast<double>(std::sqrt(errorEnergy / energy));
}

TEST(PowerOfTwo, CeilLog2AndNextPowerOfTwo)
{
    struct Case {
        std::int32_t n, log2, power;
    };
    const Case cases[] = {{-5, 0, 1}, {0, 0, 1},      {1, 0, 1},          {2, 1, 2},
                          {3, 2, 4},  {5, 3, 8},      {1024, 10, 1024},   {1025, 11, 2048},
                          {16384, 14, 16384}, {16385, 15, 32768}, {1 << 30, 30, 1 << 30}};
    for (const Case& c : cases) {
        EXPECT_EQ(ceilLog2(c.n), c.log2) << c.n;
        EXPECT_EQ(nextPowerOfTwo(c.n), c.power) << c.n;
    }
}

// Every size the stages use, odd and even log2, swap-pair and tiled
// permutation, blocked and unblocked passes, both directions.
TEST(FftPlan, MatchesTheDefinitionAtEverySize)
{
    for (std::int32_t n = 4; n <= 8192; n *= 2) {
        const double bound = 2.0 * kEpsilon * std::log2(static_cast<double>(n));
        for (const bool inverse : {false, true}) {
            const Signal x = noiseSignal(n, static_cast<std::uint64_t>(n) + (inverse ? 1 : 0));
            Signal y = x;
            FftPlan plan;
            plan.init(n);
            plan.execute(y, inverse);
            EXPECT_LT(relativeRmsError(y, directDft(x, inverse, 0, n), 0), bound)
                << "n " << n << (inverse ? " inverse" : " forward");
        }
    }
}

TEST(FftPlan, LargestSizesMatchTheDefinitionOnSampledBins)
{
    for (const std::int32_t n : {16384, 32768}) {
        const double bound = 2.0 * kEpsilon * std::log2(static_cast<double>(n));
        const Signal x = noiseSignal(n, 7);
        Signal y = x;
        FftPlan plan;
        plan.init(n);
        plan.execute(y, false);
        for (const std::int64_t first : {std::int64_t{0}, std::int64_t{n / 2 - 16}, std::int64_t{n - 32}})
            EXPECT_LT(relativeRmsError(y, directDft(x, false, first, first + 32), first), bound)
                << "n " << n << " bins from " << first;
    }
}

TEST(FftPlan, SizesOneAndTwo)
{
    FftPlan one;
    one.init(1);
    Signal x{{0.25, -3.5}};
    one.execute(x, false);
    EXPECT_EQ(x[0], Complex(0.25, -3.5));
    one.execute(x, true);
    EXPECT_EQ(x[0], Complex(0.25, -3.5));

    FftPlan two;
    two.init(2);
    Signal y{{1.5, 2.0}, {0.5, -1.0}};
    two.execute(y, false);
    EXPECT_EQ(y[0], Complex(2.0, 1.0));
    EXPECT_EQ(y[1], Complex(1.0, 3.0));
}

TEST(FftPlan, ForwardThenInverseGivesNTimesTheInputAndKeepsParseval)
{
    for (const std::int32_t n : {16, 128, 512, 2048, 4096, 8192, 16384}) {
        const Signal x = noiseSignal(n, 99);
        Signal y = x;
        FftPlan plan;
        plan.init(n);
        plan.execute(y, false);

        long double timeEnergy = 0.0L, spectrumEnergy = 0.0L;
        for (std::int32_t i = 0; i < n; ++i) {
            timeEnergy += std::norm(x[static_cast<std::size_t>(i)]);
            spectrumEnergy += std::norm(y[static_cast<std::size_t>(i)]);
        }
        const double logN = std::log2(static_cast<double>(n));
        EXPECT_NEAR(static_cast<double>(spectrumEnergy / (timeEnergy * n)), 1.0, 4.0 * kEpsilon * logN)
            << "n " << n;

        plan.execute(y, true);
        double worst = 0.0;
        for (std::int32_t i = 0; i < n; ++i)
            worst = std::max(worst, std::abs(y[static_cast<std::size_t>(i)] / static_cast<double>(n) -
                                             x[static_cast<std::size_t>(i)]));
        EXPECT_LT(worst, 8.0 * kEpsilon * logN) << "n " << n;
    }
}

TEST(FftPlan, ImpulseAndToneSpectra)
{
    const std::int32_t n = 1024;
    FftPlan plan;
    plan.init(n);
    const double tolerance = 64.0 * kEpsilon * n;

    // An impulse at position p has the spectrum exp(-2 pi i p k / N).
    const std::int32_t p = 3;
    Signal impulse(n);
    impulse[p] = 1.0;
    plan.execute(impulse, false);
    for (std::int32_t k = 0; k < n; ++k) {
        const double angle = -2.0 * std::numbers::pi * p * k / n;
        EXPECT_NEAR(impulse[static_cast<std::size_t>(k)].real(), std::cos(angle), 1e-14) << k;
        EXPECT_NEAR(impulse[static_cast<std::size_t>(k)].imag(), std::sin(angle), 1e-14) << k;
    }

    // A real cosine at bin f puts N/2 into bins f and N - f, nothing elsewhere.
    const std::int32_t f = 37;
    Signal tone(n);
    for (std::int32_t i = 0; i < n; ++i)
        tone[static_cast<std::size_t>(i)] = std::cos(2.0 * std::numbers::pi * f * i / n);
    plan.execute(tone, false);
    for (std::int32_t k = 0; k < n; ++k) {
        const double expected = (k == f || k == n - f) ? n / 2.0 : 0.0;
        EXPECT_NEAR(tone[static_cast<std::size_t>(k)].real(), expected, tolerance) << k;
        EXPECT_NEAR(tone[static_cast<std::size_t>(k)].imag(), 0.0, tolerance) << k;
    }
}

TEST(FftPlan, ReinitialisingKeepsOrRebuildsTheTables)
{
    FftPlan plan;
    plan.init(8192);
    EXPECT_EQ(plan.blockBits, 4);
    EXPECT_TRUE(plan.swapPairs.empty());
    const double* tables = plan.forwardTwiddles.data();
    const AlignedVector<double> before = plan.forwardTwiddles;
    plan.init(8192);
    EXPECT_EQ(plan.forwardTwiddles.data(), tables);
    EXPECT_EQ(plan.forwardTwiddles, before);

    // Down to a plain-mode size and back: each size transforms as a fresh plan.
    for (const std::int32_t n : {512, 8192}) {
        plan.init(n);
        FftPlan fresh;
        fresh.init(n);
        Signal a = noiseSignal(n, 5);
        Signal b = a;
        plan.execute(a, false);
        fresh.execute(b, false);
        EXPECT_EQ(a, b) << n;
    }
    EXPECT_EQ(plan.log2Size, 13);
}

TEST(FftInputOrder, PlacedInputGivesExecutesBitsInBothModes)
{
    // 2048 and 4096 run in plain mode (the permutation skipped), 8192 tiled.
    for (const std::int32_t n : {1, 2, 8, 2048, 4096, 8192}) {
        test::TestNoise noise(static_cast<std::uint64_t>(n));
        std::vector<std::complex<double>> input(static_cast<std::size_t>(n));
        for (auto& v : input) v = {noise.next(), noise.next()};
        input[0] = {-0.0, 0.0};  // a signed zero must come through as it is
        for (const bool inverse : {false, true}) {
            FftPlan plain;
            plain.init(n);
            std::vector<std::complex<double>> expected = input;
            plain.execute(expected, inverse);

            FftPlan plan;
            plan.init(n);
            const FftInputOrder order(plan);
            EXPECT_EQ(order.reversal != nullptr, n < 8192) << n;
            std::vector<std::complex<double>> placed(input.size());
            for (std::int32_t k = 0; k < n; ++k) placed[static_cast<std::size_t>(order(k))] = input[static_cast<std::size_t>(k)];
            order.transform(plan, placed, inverse);
            EXPECT_EQ(std::memcmp(placed.data(), expected.data(), input.size() * sizeof(input[0])), 0)
                << n << (inverse ? " inverse" : " forward");
        }
    }
}

// The passes of the scalar butterfly alone, in the plan's order of stages.
void scalarPasses(Signal& x, std::int32_t count, std::int32_t fromSpan, std::int32_t toSpan,
                  const double* table)
{
    double* data = reinterpret_cast<double*>(x.data());
    for (std::int32_t a = fromSpan; a < toSpan; a *= 4) {
        const std::int32_t q = a / 2;
        for (std::int32_t group = 0; group < count; group += 2 * a)
            for (std::int32_t i = 0; i < q; ++i)
                fftRadix4Butterfly(data + 2 * (group + i), q, table + 2 * (q - 1 + i),
                                   table + 2 * (2 * q - 1 + i), table + 2 * (3 * q - 1 + i));
    }
}

bool sameBits(const Signal& a, const Signal& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(Complex)) == 0;
}

// The vector kernels against the scalar butterfly, pass by pass, to the bit:
// every machine gives the same numbers whichever kernel it runs.
TEST(FftRadix4Passes, KernelsEqualTheScalarButterfly)
{
    struct Case {
        std::int32_t n, count, fromSpan, toSpan;
    };
    // Whole transforms of even and odd log2 size (the smallest ones, whose
    // first passes have too few groups for the forms that take several
    // groups per register), the first pass alone at 8 points, and a blocked
    // early range.
    const Case cases[] = {{4, 4, 2, 4},          {8, 8, 2, 4},          {8, 8, 4, 8},
                          {16, 16, 2, 16},       {32, 32, 4, 32},       {512, 512, 4, 512},
                          {1024, 1024, 2, 1024}, {4096, 1024, 2, 2048}, {4096, 4096, 2048, 4096}};
    for (const Case& c : cases) {
        FftPlan plan;
        plan.init(c.n);
        for (const bool inverse : {false, true}) {
            const double* table =
                (inverse ? plan.inverseTwiddles.data() : plan.forwardTwiddles.data()) + FftPlan::twiddleLead;
            const Signal input = noiseSignal(c.count, static_cast<std::uint64_t>(c.count + c.fromSpan));

            Signal expected = input;
            scalarPasses(expected, c.count, c.fromSpan, c.toSpan, table);

            Signal viaSse2 = input;
            fftRadix4PassesSse2(viaSse2.data(), c.count, c.fromSpan, c.toSpan, table);
            EXPECT_TRUE(sameBits(viaSse2, expected)) << "sse2 n " << c.n << " from " << c.fromSpan;

            Signal viaDispatch = input;
            fftRadix4Passes(viaDispatch.data(), c.count, c.fromSpan, c.toSpan, table);
            EXPECT_TRUE(sameBits(viaDispatch, expected)) << "dispatch n " << c.n << " from " << c.fromSpan;

            if (fftRadix4AvxAvailable()) {
                Signal viaAvx = input;
                fftRadix4PassesAvx(viaAvx.data(), c.count, c.fromSpan, c.toSpan, table);
                EXPECT_TRUE(sameBits(viaAvx, expected)) << "avx n " << c.n << " from " << c.fromSpan;
            }
            if (cpuHasAvx512()) {
                Signal viaAvx512 = input;
                fftRadix4PassesAvx512(viaAvx512.data(), c.count, c.fromSpan, c.toSpan, table);
                EXPECT_TRUE(sameBits(viaAvx512, expected)) << "avx512 n " << c.n << " from " << c.fromSpan;
            }
        }
    }
}

// Whole transforms at every size a stage can ask for, on data with runs of
// exact zeros of both signs (real frames, zero padding, spectra cut above a
// bin) beside noise: the plan's vector passes give the scalar butterfly's
// bits, signed zeros included.
TEST(FftPlan, EverySizeGivesTheScalarButterflysBitsWithExactZeros)
{
    for (std::int32_t n = 2; n <= 32768; n *= 2) {
        FftPlan plan;
        plan.init(n);
        test::TestNoise noise(static_cast<std::uint64_t>(n) + 3);
        Signal input(static_cast<std::size_t>(n));
        for (std::int32_t k = 0; k < n; ++k) {
            const double re = noise.next() * 1e3;
            const double im = noise.next();
            const bool zeroRun = (k / 8) % 3 == 1;
            input[static_cast<std::size_t>(k)] = {zeroRun ? (k & 1 ? -0.0 : 0.0) : re,
                                                  k % 3 == 0 || zeroRun ? (k & 2 ? -0.0 : 0.0) : im};
        }
        for (const bool inverse : {false, true}) {
            const double* table =
                (inverse ? plan.inverseTwiddles.data() : plan.forwardTwiddles.data()) + FftPlan::twiddleLead;
            Signal expected = input;
            double* d = reinterpret_cast<double*>(expected.data());
            std::int32_t fromSpan = 2;
            if ((plan.log2Size & 1) != 0) {
                for (std::int32_t j = 0; j < n; j += 2) {
                    double* p = d + 2 * j;
                    const double r0 = p[0], i0 = p[1], r1 = p[2], i1 = p[3];
                    p[0] = r0 + r1;
                    p[1] = i0 + i1;
                    p[2] = r0 - r1;
                    p[3] = i0 - i1;
                }
                fromSpan = 4;
            }
            scalarPasses(expected, n, fromSpan, n, table);

            Signal got = input;
            plan.runButterflies(got.data(), inverse);
            EXPECT_TRUE(sameBits(got, expected)) << "n " << n << (inverse ? " inverse" : " forward");
        }
    }
}

TEST(FftPlan, MovedPlanTransformsAndTheSourceIsEmpty)
{
    FftPlan source;
    source.init(256);
    FftPlan reference;
    reference.init(256);

    FftPlan moved(std::move(source));
    EXPECT_EQ(source.size, 0);
    EXPECT_TRUE(source.forwardTwiddles.empty());
    EXPECT_TRUE(source.swapPairs.empty());

    FftPlan assigned;
    assigned.init(64);
    assigned = std::move(moved);
    EXPECT_EQ(moved.size, 0);
    EXPECT_EQ(assigned.size, 256);

    Signal a = noiseSignal(256, 11);
    Signal b = a;
    assigned.execute(a, true);
    reference.execute(b, true);
    EXPECT_EQ(a, b);

    // A moved-from plan is empty again and can be initialised anew.
    source.init(256);
    Signal c = noiseSignal(256, 11);
    source.execute(c, true);
    EXPECT_EQ(c, b);
}

// A caller that forms the first pass's pair sums and differences itself gets
// the bits of the whole butterfly run, on plain and on blocked sizes.
TEST(FftPlan, PairsFormedByTheCallerGiveTheButterfliesBits)
{
    for (const std::int32_t n : {2, 8, 128, 2048}) {
        FftPlan plan;
        plan.init(n);
        for (const bool inverse : {false, true}) {
            const Signal input = noiseSignal(n, static_cast<std::uint64_t>(n) + (inverse ? 1 : 0));
            Signal whole = input;
            plan.runButterflies(whole.data(), inverse);
            Signal paired = input;
            for (std::int32_t j = 0; j < n; j += 2) {
                const std::complex<double> a = input[static_cast<std::size_t>(j)];
                const std::complex<double> b = input[static_cast<std::size_t>(j + 1)];
                paired[static_cast<std::size_t>(j)] = a + b;
                paired[static_cast<std::size_t>(j + 1)] = a - b;
            }
            plan.runButterfliesAfterPairs(paired.data(), inverse);
            EXPECT_EQ(paired, whole) << n << (inverse ? " inverse" : " forward");
        }
    }
}

} // namespace
} // namespace ktr

namespace ktr {
namespace {

// Whether values first .. first + needed - 1 (cyclic) of a and b have the
// same bits.
bool sameBitsOnRun(const Signal& a, const Signal& b, std::int32_t first, std::int32_t needed)
{
    const auto n = static_cast<std::int32_t>(a.size());
    for (std::int32_t j = 0; j < std::min(needed, n); ++j) {
        const auto k = static_cast<std::size_t>((first + j) % n);
        if (std::memcmp(&a[k], &b[k], sizeof(Complex)) != 0)
            return false;
    }
    return true;
}

// A caller that reads only a run of outputs gets the whole transform's bits
// there: runs at the start (a short autocorrelation), in the middle, wrapping
// past the end (negative lags), of odd length and start (the vector kernels
// take butterflies in pairs), just above and below a quarter of the size
// (where a pass stops being cut), and the whole transform; plain, blocked and
// tiled sizes of both parities; input noise with exact zeros of both signs.
TEST(FftPlan, TransformForARunOfOutputsGivesThoseOutputsTheWholeTransformsBits)
{
    for (const std::int32_t n : {1, 2, 4, 8, 16, 32, 128, 512, 1024, 2048, 4096, 8192, 16384}) {
        Signal input = noiseSignal(n, static_cast<std::uint64_t>(n) + 17);
        for (std::int32_t k = 0; k < n; k += 3)
            input[static_cast<std::size_t>(k)] = {k & 1 ? -0.0 : 0.0, k & 2 ? -0.0 : 0.0};
        struct Run {
            std::int32_t first, needed;
        };
        const Run runs[] = {{0, 1},          {0, 41},         {n / 3, 7},         {n - 5, 12},
                            {n / 2 + 1, 33}, {0, n / 4},      {n / 4 - 1, n / 4 + 1}, {1, n - 1},
                            {n - 1, 2},      {n / 5, n / 16}, {0, n}};
        for (const bool inverse : {false, true}) {
            FftPlan plan;
            plan.init(n);
            Signal expected = input;
            plan.execute(expected, inverse);
            const FftInputOrder order(plan);
            for (const Run& run : runs) {
                const std::int32_t first = ((run.first % n) + n) % n;
                const std::int32_t needed = std::clamp(run.needed, 1, n);
                Signal got = input;
                plan.executeFor(got, inverse, first, needed);
                EXPECT_TRUE(sameBitsOnRun(got, expected, first, needed))
                    << "execute n " << n << " first " << first << " needed " << needed << (inverse ? " inverse" : "");

                Signal placed(input.size());
                for (std::int32_t k = 0; k < n; ++k)
                    placed[static_cast<std::size_t>(order(k))] = input[static_cast<std::size_t>(k)];
                // With an odd number of radix-2 stages, after the pairs the
                // caller formed (plain sizes only).
                if (order.reversal != nullptr && (plan.log2Size & 1) != 0) {
                    Signal paired = placed;
                    for (std::int32_t j = 0; j < n; j += 2) {
                        paired[static_cast<std::size_t>(j)] =
                            placed[static_cast<std::size_t>(j)] + placed[static_cast<std::size_t>(j + 1)];
                        paired[static_cast<std::size_t>(j + 1)] =
                            placed[static_cast<std::size_t>(j)] - placed[static_cast<std::size_t>(j + 1)];
                    }
                    plan.runButterfliesAfterPairsFor(paired.data(), inverse, first, needed);
                    EXPECT_TRUE(sameBitsOnRun(paired, expected, first, needed))
                        << "paired n " << n << " first " << first << " needed " << needed;
                }
                order.transformFor(plan, placed, inverse, first, needed);
                EXPECT_TRUE(sameBitsOnRun(placed, expected, first, needed))
                    << "placed n " << n << " first " << first << " needed " << needed << (inverse ? " inverse" : "");
            }
        }
    }
}

// The vector kernels, cut to a run, against the scalar butterfly's whole
// passes: whichever kernel a machine picks, the wanted outputs are the same.
// Runs that wrap past the end of a group once rounded to four butterflies,
// and one that four-butterfly rounding turns into the whole pass where pairs
// would keep two runs.
TEST(FftRadix4Passes, KernelsCutToARunKeepTheScalarBitsThere)
{
    struct Case {
        std::int32_t n, fromSpan, first, needed;
    };
    const Case cases[] = {{64, 2, 0, 3},   {256, 4, 250, 9}, {1024, 2, 77, 130}, {4096, 2, 4000, 200},
                          {2048, 4, 3, 1}, {128, 4, 126, 5}, {1024, 2, 1021, 6}};
    for (const Case& c : cases) {
        FftPlan plan;
        plan.init(c.n);
        for (const bool inverse : {false, true}) {
            const double* table =
                (inverse ? plan.inverseTwiddles.data() : plan.forwardTwiddles.data()) + FftPlan::twiddleLead;
            const Signal input = noiseSignal(c.n, static_cast<std::uint64_t>(c.n + c.first));
            Signal expected = input;
            scalarPasses(expected, c.n, c.fromSpan, c.n, table);

            Signal viaSse2 = input;
            fftRadix4PassesSse2(viaSse2.data(), c.n, c.fromSpan, c.n, table, c.first, c.needed);
            EXPECT_TRUE(sameBitsOnRun(viaSse2, expected, c.first, c.needed)) << "sse2 n " << c.n;
            if (fftRadix4AvxAvailable()) {
                Signal viaAvx = input;
                fftRadix4PassesAvx(viaAvx.data(), c.n, c.fromSpan, c.n, table, c.first, c.needed);
                EXPECT_TRUE(sameBitsOnRun(viaAvx, expected, c.first, c.needed)) << "avx n " << c.n;
            }
            if (cpuHasAvx512()) {
                Signal viaAvx512 = input;
                fftRadix4PassesAvx512(viaAvx512.data(), c.n, c.fromSpan, c.n, table, c.first, c.needed);
                EXPECT_TRUE(sameBitsOnRun(viaAvx512, expected, c.first, c.needed)) << "avx512 n " << c.n;
            }
        }
    }
}

} // namespace
} // namespace ktr

namespace ktr {
namespace {

// Whether the real parts of a and b have the same bits.
bool sameRealBits(const Signal& a, const Signal& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t k = 0; k < a.size(); ++k) {
        const double x = a[k].real();
        const double y = b[k].real();
        if (std::memcmp(&x, &y, sizeof x) != 0)
            return false;
    }
    return true;
}

// The forms that skip the imaginary parts of the outputs give every real
// part the whole transform's bits: plain and tiled sizes of both parities,
// placed input and caller-formed pairs, on noise, on a real signal's
// spectrum (imaginary outputs near zero), on runs of signed zeros, and
// with values that overflow or are infinite or NaN (signs and payloads
// must come through unchanged).
TEST(FftPlan, RealOutputFormsGiveTheWholeTransformsRealParts)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Payload-carrying NaNs of both signs.
    const double nanA = std::bit_cast<double>(std::uint64_t{0x7FF8000000000123});
    const double nanB = std::bit_cast<double>(std::uint64_t{0xFFF8000000000456});
    enum class Fill { noise, hermitian, signedZeros, overflow, infinite, nans };
    const Fill fills[] = {Fill::noise, Fill::hermitian, Fill::signedZeros, Fill::overflow, Fill::infinite, Fill::nans};
    for (std::int32_t n = 1; n <= 16384; n *= 2) {
        FftPlan plan;
        plan.init(n);
        const FftInputOrder order(plan);
        for (const Fill fill : fills) {
            Signal input = noiseSignal(n, static_cast<std::uint64_t>(n) * 7 + static_cast<std::uint64_t>(fill));
            const auto at = [&](std::int32_t k) -> Complex& { return input[static_cast<std::size_t>(k % n)]; };
            switch (fill) {
            case Fill::noise:
                break;
            case Fill::hermitian:
                at(0).imag(0.0);
                for (std::int32_t k = 1; k < n / 2; ++k)
                    at(n - k) = std::conj(at(k));
                if (n > 1)
                    at(n / 2).imag(0.0);
                break;
            case Fill::signedZeros:
                for (std::int32_t k = 0; k < n; ++k)
                    if ((k / 4) % 3 != 1)
                        at(k) = {k & 1 ? -0.0 : 0.0, k & 2 ? -0.0 : 0.0};
                break;
            case Fill::overflow:
                at(n / 3) = {1.7e308, -1.7e308};
                at(n / 2 + 1) = {1.7e308, 1.7e308};
                break;
            case Fill::infinite:
                at(n / 5) = {inf, 0.0};
                at(n - 1) = {-0.0, -inf};
                break;
            case Fill::nans:
                at(1) = {nanA, 0.5};
                at(n / 4) = {-0.25, nanB};
                at(n / 2) = {nan, -nan};
                break;
            }
            for (const bool inverse : {false, true}) {
                const std::string name = "n " + std::to_string(n) + " fill " + std::to_string(static_cast<int>(fill)) +
                                         (inverse ? " inverse" : " forward");
                Signal expected = input;
                plan.execute(expected, inverse);

                Signal got = input;
                plan.executeRealOutput(got, inverse);
                EXPECT_TRUE(sameRealBits(got, expected)) << "execute " << name;

                if (order.reversal == nullptr)
                    continue;
                Signal placed(input.size());
                for (std::int32_t k = 0; k < n; ++k)
                    placed[static_cast<std::size_t>(order(k))] = input[static_cast<std::size_t>(k)];
                if ((plan.log2Size & 1) != 0) {
                    Signal paired = placed;
                    for (std::size_t j = 0; j + 1 < paired.size(); j += 2) {
                        paired[j] = placed[j] + placed[j + 1];
                        paired[j + 1] = placed[j] - placed[j + 1];
                    }
                    plan.runButterfliesAfterPairsRealOutput(paired.data(), inverse);
                    EXPECT_TRUE(sameRealBits(paired, expected)) << "paired " << name;
                }
                plan.runButterfliesRealOutput(placed.data(), inverse);
                EXPECT_TRUE(sameRealBits(placed, expected)) << "placed " << name;
            }
        }
    }
}

} // namespace
} // namespace ktr
