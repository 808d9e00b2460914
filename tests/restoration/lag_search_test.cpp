// The periodic-lag search against a direct time-domain evaluation of the
// same measures, the period-aligned ratio on jittered pulses and on clicks,
// its empty results, and its allocation-free use once prepared.

#include "restoration/lag_search.h"
#include "restoration/separated_cross_term.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace ktr {
namespace {

// Compares the lag search and the period-aligned ratio with slow reference versions that sum every
// product directly. A search looks for the lag at which the material around a window best repeats,
// then sets the window's prediction residual against those of windows beside it: a click gives a
// high ratio, periodic material a low one. The search leaves its best lag, residuals and sums in
// the workspace, where the aligned ratio and some of these tests read them, so both must follow
// the search they belong to. The last test covers the cross term taken from a shared transform.
constexpr double kPi = 3.14159265358979323846;

// Direct evaluation: correlations summed lag by lag, residuals by plain sums.
LagSearchResult directLagSearch(const std::vector<double>& x, std::int64_t s, std::int64_t e,
                                std::int32_t minLag, std::int32_t maxLag, std::int32_t sides)
{
    const std::int64_t L = e - s;
    // The window sits at index C of y, with C samples on either side: sides * L of context and
    // maxLag more for the shifted copies. With L = 48, maxLag = 600 and three sides, C is 744, y
    // has 1536 samples and the window covers 744 to 791.
    const std::int64_t C = maxLag + sides * L;
    std::vector<double> y(static_cast<std::size_t>(L + 2 * C));
    for (std::int64_t i = 0; i < static_cast<std::int64_t>(y.size()); ++i) {
        // Positions outside the signal read as silence. A window at 300 with L = 60 has C = 780,
        // so y begins at -480 and its first 480 samples are zero.
        const std::int64_t p = s - C + i;
        y[static_cast<std::size_t>(i)] = p < 0 || p >= static_cast<std::int64_t>(x.size()) ? 0.0 : x[p];
    }
    const auto energy = [&](std::int64_t from, std::int64_t to) {
        double sum = 0.0;
        for (std::int64_t i = from; i < to; ++i) sum += y[i] * y[i];
        return sum;
    };
    const std::int64_t after = C + L;
    const std::int64_t side = sides * L;
    const double eref = energy(maxLag, C) + energy(after, after + side);
    // Written as a negation so that a NaN energy also ends here, not only a silent context.
    if (!(eref > 0.0)) return {};
    double best = -1.0;
    std::int32_t bestLag = minLag;
    for (std::int32_t g = minLag; g <= maxLag; ++g) {
        double r = 0.0;
        for (std::int64_t t = maxLag; t < C; ++t) r += y[t] * y[t - g];
        // The window is left out of the targets but not out of the sources: for short lags t - g
        // falls inside it, so a click there still weighs on the correlation.
        for (std::int64_t t = after; t < after + side; ++t) r += y[t] * y[t - g];
        // Energy of the same stretches shifted back by g. Dividing by the root of both energies
        // keeps the correlation within -1 and 1, apart from rounding.
        const double eg = energy(maxLag - g, C - g) + energy(after - g, after + side - g);
        // The strict comparison keeps the shortest of equally good lags, and a lag with a silent
        // source is passed over before anything is divided by its energy.
        if (eg > 0.0 && r / std::sqrt(eref * eg) > best) {
            best = r / std::sqrt(eref * eg);
            bestLag = g;
        }
    }
    // Energy that remains of the L samples at p after subtracting the best scaled copy from one
    // lag earlier or later, whichever predicts better. With e0 = 4, d = 3 and es = 3 it is 4 - 9 /
    // 3 = 1. Rounding could push it below zero, hence the clamp.
    const auto residual = [&](std::int64_t p) {
        const double e0 = energy(p, p + L);
        double r = e0;
        for (std::int64_t shift : {-bestLag, bestLag}) {
            const double es = energy(p + shift, p + shift + L);
            if (!(es > 0.0)) continue;
            double d = 0.0;
            for (std::int64_t i = 0; i < L; ++i) d += y[p + shift + i] * y[p + i];
            r = std::min(r, std::max(e0 - d * d / es, 0.0));
        }
        return r;
    };
    std::vector<double> sideResiduals;
    for (std::int64_t u = 1; u <= sides; ++u) {
        sideResiduals.push_back(residual(C - u * L));
        sideResiduals.push_back(residual(C + u * L));
    }
    std::sort(sideResiduals.begin(), sideResiduals.end());
    // Of the 2 * sides sorted residuals, index sides is the upper median, the fourth smallest of
    // six. The floor is a thousandth of the mean energy of a side window, since eref spans 2 *
    // sides of them; it keeps near-perfect prediction from dividing by almost nothing.
    return {std::max(best, 0.0), residual(C) / std::max(sideResiduals[sides], eref * 0.0005 / sides)};
}

// A sine with its third harmonic plus noise in [-noise, noise). A clickAt of zero or more adds
// four samples of alternating sign, so clickAt + 3 must lie inside the signal; a negative one adds
// nothing.
std::vector<double> tone(std::int64_t n, double period, double noise, std::int64_t clickAt)
{
    std::vector<double> x(static_cast<std::size_t>(n));
    std::uint32_t state = 99;
    for (std::int64_t k = 0; k < n; ++k) {
        // The unsigned product wraps modulo 2^32, which is well defined, so each call yields the
        // same noise.
        state = state * 1664525u + 1013904223u;
        x[k] = 0.5 * std::sin(2 * kPi * k / period) + 0.2 * std::sin(6 * kPi * k / period) +
               noise * (static_cast<double>(state >> 8) / 8388608.0 - 1.0);
    }
    if (clickAt >= 0)
        for (std::int64_t k = 0; k < 4; ++k) x[clickAt + k] += (k % 2 ? -0.8 : 0.8);
    return x;
}

TEST(LagSearch, AgreesWithTheDirectEvaluation)
{
    const struct {
        const char* name;
        double period, noise;
        std::int64_t click, start, length;
        std::int32_t minLag, maxLag;
    } cases[] = {
        {"tone", 109.09, 0.001, -1, 5000, 48, 24, 600},
        {"tone with a click", 109.09, 0.001, 5010, 5000, 48, 24, 600},
        {"noise", 50.0, 2.0, -1, 4000, 30, 24, 600},
        {"near the stream start", 73.0, 0.01, -1, 300, 60, 24, 600},
        {"long window, other size", 200.0, 0.01, 6040, 6000, 160, 8, 1200},
        {"one lag", 64.0, 0.01, -1, 5000, 40, 64, 64},
    };
    // One workspace, prepared for the longest window and lag in the table, serves all cases, so
    // leftovers of one search would show up in the next.
    LagSearchWorkspace ws;
    ws.prepare(160, 1200, 3);
    for (const auto& c : cases) {
        const std::vector<double> x = tone(12000, c.period, c.noise, c.click);
        const auto source = [&x](std::int64_t p) {
            return p < static_cast<std::int64_t>(x.size()) ? x[p] : 0.0;
        };
        const LagSearchResult got =
            findPeriodicLag(ws, source, c.start, c.start + c.length, c.minLag, c.maxLag, 3);
        const LagSearchResult want = directLagSearch(x, c.start, c.start + c.length, c.minLag, c.maxLag, 3);
        EXPECT_NEAR(got.correlation, want.correlation, 1e-9) << c.name;
        // The tolerance grows with the ratio, because a click can make the ratio large and
        // rounding errors grow along with it.
        EXPECT_NEAR(got.ratio, want.ratio, 1e-9 * std::max(1.0, want.ratio)) << c.name;
    }
}

// Stretches far quieter than what came before them in the search window: the
// running energies after a loud stretch and the correlations through the FFT
// keep only the precision of the loud energy, yet the measures must still
// match the direct evaluation and a correlation never pass 1.
TEST(LagSearch, NearSilenceAfterOrAroundLoudMaterialKeepsItsMeasures)
{
    constexpr std::int64_t kStart = 5000;
    constexpr std::int64_t kLength = 48;
    const auto loudThenTail = [](double tail) {
        // A loud tone that stops 600 samples before the window and rings
        // down, as a band filter does into digital silence.
        std::vector<double> x(12000);
        // The search reads from 5000 - 744 = 4256 on, so 144 loud samples enter its running sums
        // ahead of the decay. With a tail of 20 the level at 5000 has fallen by exp(-30), about
        // 1e-13.
        for (std::int64_t k = 0; k < 12000; ++k)
            x[k] = 0.5 * std::sin(0.05 * k) * (k < 4400 ? 1.0 : std::exp(-(k - 4400) / tail));
        return x;
    };
    const auto eventInNearSilence = [](double floor) {
        std::vector<double> x(12000);
        std::uint32_t state = 5;
        for (std::int64_t k = 0; k < 12000; ++k) {
            state = state * 1664525u + 1013904223u;
            const double u = static_cast<double>(state >> 8) / 8388608.0 - 1.0;
            // Only the window itself is loud here. The contexts carry energies near 1e-30 or 1e-40
            // per sample, far below what a running sum that has passed the event can resolve.
            x[k] = (k >= kStart && k < kStart + kLength ? 0.3 : floor) * u;
        }
        return x;
    };
    const struct {
        const char* name;
        std::vector<double> x;
    } cases[] = {
        {"a fast ring-down after a loud tone", loudThenTail(20.0)},
        {"a slow ring-down after a loud tone", loudThenTail(60.0)},
        {"a loud event in noise at -300 dB", eventInNearSilence(1e-15)},
        {"a loud event in noise at -400 dB", eventInNearSilence(1e-20)},
    };
    LagSearchWorkspace ws;
    ws.prepare(kLength, 600, 3);
    for (const auto& c : cases) {
        const auto source = [&c](std::int64_t p) { return c.x[static_cast<std::size_t>(p)]; };
        const LagSearchResult got = findPeriodicLag(ws, source, kStart, kStart + kLength, 24, 600, 3);
        const LagSearchResult want = directLagSearch(c.x, kStart, kStart + kLength, 24, 600, 3);
        EXPECT_LE(got.correlation, 1.0 + 1e-9) << c.name;
        // Looser than the 1e-9 above: a difference that is just 1e-9 of its running sum carries
        // the sum's rounding of about 1e-16, hence a relative error near 1e-7.
        EXPECT_NEAR(got.correlation, want.correlation, 1e-6) << c.name;
        EXPECT_NEAR(got.ratio, want.ratio, 1e-6 * std::max(1.0, want.ratio)) << c.name;
    }
}

// The lag loop in its plain form, one lag after the other, over what the
// search left in the workspace: the search must pick the same lag with the
// same correlation, bit for bit, whichever form ran (lags side by side where
// every one of them reads the running sums and the transform, one at a time
// where one does not).
TEST(LagSearch, TheLagLoopGivesThePlainLoopsBits)
{
    constexpr double kShare = 1e-9; // the search's resolvable share
    // A loud tone, silence from 4400 and a quiet tone from 4650: some lags'
    // energies or products are then summed directly.
    const auto loudThenQuiet = [](double quiet) {
        std::vector<double> x(12000, 0.0);
        for (std::int64_t k = 0; k < 4400; ++k) x[static_cast<std::size_t>(k)] = 0.5 * std::sin(0.05 * k);
        // The 250 zeros from 4400 to 4649 lie between the loud and the quiet part, so some shifted
        // stretches hold silence while the running sums already contain the loud tone.
        for (std::int64_t k = 4650; k < 12000; ++k) x[static_cast<std::size_t>(k)] = quiet * std::sin(0.3 * k);
        return x;
    };
    // Silence up to 4300: the longest lags' sources are silent on both sides.
    const auto silenceThenTone = [] {
        std::vector<double> x(12000, 0.0);
        // For a window at 4700 of 48 samples the latest source sample is 4891 - g. From lag 592 on
        // it lies before 4300, so lags 592 to 600 have no energy at all.
        for (std::int64_t k = 4300; k < 12000; ++k) x[static_cast<std::size_t>(k)] = 0.5 * std::sin(0.05 * k);
        return x;
    };
    const struct {
        const char* name;
        std::vector<double> x;
        std::int64_t start, length;
        std::int32_t minLag, maxLag;
    } cases[] = {
        {"tone, 577 lags", tone(12000, 109.09, 0.001, -1), 5000, 48, 24, 600},
        {"noise, 8 lags", tone(12000, 50.0, 2.0, -1), 4000, 30, 40, 47},
        {"click, 15 lags", tone(12000, 73.0, 0.01, 5010), 5000, 40, 30, 44},
        {"one lag", tone(12000, 64.0, 0.01, -1), 5000, 40, 64, 64},
        {"silent sources", loudThenQuiet(1e-3), 4700, 48, 24, 600},
        {"unresolved products", loudThenQuiet(1e-4), 4700, 48, 17, 600},
        {"quiet sides", loudThenQuiet(1e-4), 5100, 48, 24, 600},
        {"silent sources of the longest lags", silenceThenTone(), 4700, 48, 24, 600},
    };
    LagSearchWorkspace ws;
    ws.prepare(48, 600, 3);
    for (const auto& c : cases) {
        const auto source = [&c](std::int64_t p) { return c.x[static_cast<std::size_t>(p)]; };
        const LagSearchResult got =
            findPeriodicLag(ws, source, c.start, c.start + c.length, c.minLag, c.maxLag, 3);
        const std::int64_t context = c.maxLag + 3 * c.length;
        const std::int64_t afterStart = context + c.length;
        const std::int64_t afterEnd = afterStart + 3 * c.length;
        // Smallest power of two that holds the context, the transform size whose layout is read
        // below: a context of 744 gives 1024.
        std::int64_t n = 1;
        while (n < context) n *= 2;
        const auto& e = ws.energies;
        const auto& y = ws.samples;
        const auto energy = [&](std::int64_t from, std::int64_t to) {
            const double cheap = e[static_cast<std::size_t>(to)] - e[static_cast<std::size_t>(from)];
            // A difference of running sums counts only if it is large enough to have survived
            // their rounding: with a sum of 500, stretches below 5e-7 are added up afresh. Where
            // both are zero the test holds and the exact zero is returned.
            if (cheap >= kShare * e[static_cast<std::size_t>(to)]) return cheap;
            double sum = 0.0;
            for (std::int64_t i = from; i < to; ++i) sum += y[i] * y[i];
            return sum;
        };
        const auto product = [&](std::int64_t from, std::int64_t to, std::int64_t g) {
            double sum = 0.0;
            for (std::int64_t t = from; t < to; ++t) sum += y[t] * y[t - g];
            return sum;
        };
        const double reference = energy(c.maxLag, context) + energy(afterStart, afterEnd);
        ASSERT_GT(reference, 0.0) << c.name;
        // The after side gets the same layout as the before side, maxLag source samples and then
        // the targets. With the window at 744 to 791 the end is 936 and the origin 192, which is
        // 600 before the after context at 792.
        const std::int64_t afterOrigin = afterEnd - context;
        // Total energy that went through the transform: sources and targets of both sides. Its
        // rounding error scales with this sum, not with the product of a single lag.
        const double transformed = (e[context] - e[0]) + (e[context] - e[c.maxLag]) +
                                   (e[afterEnd] - e[afterOrigin]) + (e[afterEnd] - e[afterOrigin + c.maxLag]);
        double best = -1.0;
        std::int32_t bestLag = -1;
        for (std::int32_t g = c.minLag; g <= c.maxLag; ++g) {
            const double shifted = energy(c.maxLag - g, context - g) + energy(afterStart - g, afterEnd - g);
            // A lag without source energy has no correlation and must not take part in the choice.
            if (!(shifted > 0.0)) continue;
            const double norm = std::sqrt(reference * shifted);
            const double r =
                norm >= kShare * transformed
                    ? ws.crossSpectrum[static_cast<std::size_t>(n - g)].real() / static_cast<double>(n)
                    : product(c.maxLag, context, g) + product(afterStart, afterEnd, g);
            if (r / norm > best) {
                best = r / norm;
                bestLag = g;
            }
        }
        // The search reports 0 when no lag had a source with energy, where this loop still holds
        // -1.
        EXPECT_EQ(ws.bestLag, std::max(bestLag, 0)) << c.name;
        // Comparing the bit patterns also tells -0.0 from 0.0, which comparing the doubles would
        // not.
        EXPECT_EQ(std::bit_cast<std::uint64_t>(got.correlation),
                  std::bit_cast<std::uint64_t>(std::max(best, 0.0)))
            << c.name;
    }
}

TEST(LagSearch, TellsPeriodicMaterialFromAClickInIt)
{
    LagSearchWorkspace ws;
    ws.prepare(48, 600, 3);
    const std::vector<double> clean = tone(12000, 109.09, 0.001, -1);
    const std::vector<double> clicked = tone(12000, 109.09, 0.001, 5010);
    const auto run = [&ws](const std::vector<double>& x) {
        return findPeriodicLag(
            ws, [&x](std::int64_t p) { return x[p]; }, 5000, 5048, 24, 600, 3);
    };
    const LagSearchResult periodic = run(clean);
    EXPECT_GT(periodic.correlation, 0.99);
    EXPECT_LT(periodic.ratio, 2.5);
    // The click covers 5010 to 5013, inside the window, and neither neighbour can predict it. A
    // side window takes the better of its two sources, so one source that contains the click does
    // not spoil its residual.
    EXPECT_GT(run(clicked).ratio, 10.0);
}

// Ringing pulses about every 300 samples with up to 3 % period jitter and 8 %
// amplitude shimmer, like voiced speech; a click of `click` at `clickAt`.
// Also gives the pulse positions.
std::vector<double> jitteredPulses(std::int64_t length, std::int64_t clickAt, double click,
                                   std::vector<std::int64_t>& pulses)
{
    std::vector<double> x(static_cast<std::size_t>(length), 0.0);
    std::uint32_t state = 7;
    const auto uniform = [&state] {
        state = state * 1664525u + 1013904223u;
        return static_cast<double>(state >> 8) / 8388608.0 - 1.0;
    };
    // The positions depend on the fixed seed alone and not on the click, so calls of equal length
    // fill this list with the same values.
    pulses.clear();
    // Steps are between 291 and 309 samples. The amplitude is drawn before the next step, so
    // changing the order of the draws would move the pulses.
    for (std::int64_t at = 100; at < length; at += std::lround(300.0 * (1.0 + 0.03 * uniform()))) {
        pulses.push_back(at);
        const double amplitude = 1.0 + 0.08 * uniform();
        // A ring of 900 samples reaches over the next pulses, so they add up; by its end it has
        // decayed to exp(-15).
        for (std::int64_t i = 0; i < 900 && at + i < length; ++i)
            x[static_cast<std::size_t>(at + i)] +=
                amplitude * std::exp(-i / 60.0) *
                (std::sin(2 * kPi * 2600.0 * i / 48000.0) + 0.8 * std::sin(2 * kPi * 3700.0 * i / 48000.0) +
                 0.6 * std::sin(2 * kPi * 4900.0 * i / 48000.0));
    }
    if (clickAt >= 0) x[static_cast<std::size_t>(clickAt)] += click;
    return x;
}

TEST(LagSearch, PeriodAlignedSidesTellJitteredPulsesFromAClickInPeriodicMaterial)
{
    LagSearchWorkspace ws;
    ws.prepare(64, 600, 3);
    // The ratio is passed separately so that the same limits can judge the search's own ratio and
    // the aligned one.
    const auto periodic = [](const LagSearchResult& r, double ratio) {
        return r.correlation >= 0.85 && ratio < 2.5;
    };
    std::vector<std::int64_t> pulses;
    const std::vector<double> clean = jitteredPulses(12000, -1, 0.0, pulses);
    // The returned reader refers to the signal without copying it, so the signal has to outlive
    // it.
    const auto source = [](const std::vector<double>& x) { return [&x](std::int64_t p) { return x[p]; }; };

    // Every pulse is periodic against the pulses beside it; against the fixed
    // side windows, in the quiet part of the period, some are not.
    int missedByFixedSides = 0;
    for (const std::int64_t q : pulses) {
        // Skips pulses near the ends, because the reader does not check its index: the search
        // needs 744 samples on either side of the window.
        if (q < 3000 || q > 9000) continue;
        const LagSearchResult r = findPeriodicLag(ws, source(clean), q - 5, q + 43, 24, 600, 3);
        EXPECT_TRUE(periodic(r, periodAlignedRatio(ws, source(clean), r, q - 5, q + 43, 3, 0, 12000))) << q;
        if (!periodic(r, r.ratio)) ++missedByFixedSides;
    }
    // Proves that the material is hard enough: if the fixed side windows recognised every pulse,
    // the check above would say nothing about the alignment.
    EXPECT_GT(missedByFixedSides, 0);

    // Clicks stay clicks: on a pulse (the side windows' residuals hold the
    // jitter, so it takes a click well above the pulse), between two pulses,
    // in a steady tone.
    const std::int64_t pulse = *std::lower_bound(pulses.begin(), pulses.end(), 6000);
    const struct {
        const char* name;
        std::vector<double> x;
        std::int64_t start;
    } clicks[] = {
        {"on a pulse", jitteredPulses(12000, pulse + 10, 10.0, pulses), pulse - 5},
        {"between pulses", jitteredPulses(12000, pulse + 170, 0.5, pulses), pulse + 150},
        {"in a steady tone", tone(12000, 109.09, 0.001, 5010), 5000},
    };
    for (const auto& c : clicks) {
        const LagSearchResult r = findPeriodicLag(ws, source(c.x), c.start, c.start + 48, 24, 600, 3);
        EXPECT_FALSE(periodic(r, periodAlignedRatio(ws, source(c.x), r, c.start, c.start + 48, 3, 0, 12000)))
            << c.name;
    }

    // Without a best lag the ratio stays the search's own.
    const std::vector<double> silence(12000, 0.0);
    // Silence leaves the reference without energy, so no lag is chosen and the aligned ratio has
    // nothing to align to.
    const LagSearchResult none = findPeriodicLag(ws, source(silence), 6000, 6048, 24, 600, 3);
    EXPECT_EQ(periodAlignedRatio(ws, source(silence), none, 6000, 6048, 3, 0, 12000), none.ratio);
}

// The period-aligned ratio as its definition reads, one sum after another.
double plainPeriodAlignedRatio(const LagSearchWorkspace& ws, const std::vector<double>& x,
                               const LagSearchResult& result, std::int64_t start, std::int64_t end,
                               std::int32_t sideCount, std::int64_t low, std::int64_t high)
{
    // The lag, the window residual and the floor come from the latest search in this workspace, so
    // that search must have been made for the same window and signal.
    const std::int64_t lag = ws.bestLag;
    const std::int64_t length = end - start;
    if (lag <= 0 || length <= 0) return result.ratio;
    // The length rounded up to whole periods: 48 samples at lag 109 give 109, and 131 at lag 60
    // give 180. Side windows thus keep the phase of the window and never overlap it.
    const std::int64_t step = (length + lag - 1) / lag * lag;
    const auto energyAt = [&](std::int64_t p) {
        double sum = 0.0;
        for (std::int64_t i = 0; i < length; ++i) sum += x[p + i] * x[p + i];
        return sum;
    };
    std::vector<double> residuals;
    for (std::int64_t u = 1; u <= sideCount; ++u)
        for (const std::int64_t p : {start - u * step, start + u * step}) {
            if (p < low || p + length > high) continue;
            const double energy = energyAt(p);
            double residual = energy;
            bool predicted = false;
            for (const std::int64_t q : {p - lag, p + lag}) {
                // A source that touches the window is refused, or the event under test would help
                // to predict its own surroundings. Where step equals lag, the nearest side windows
                // are left with their outer source only.
                if (q < low || q + length > high || (q < end && q + length > start)) continue;
                const double sourceEnergy = energyAt(q);
                if (!(sourceEnergy > 0.0)) continue;
                double dot = 0.0;
                for (std::int64_t i = 0; i < length; ++i) dot += x[q + i] * x[p + i];
                residual = std::min(residual, std::max(energy - dot * dot / sourceEnergy, 0.0));
                predicted = true;
            }
            // A side window without a usable source says nothing about periodicity; its full
            // energy would only raise the median.
            if (predicted) residuals.push_back(residual);
        }
    if (residuals.empty()) return result.ratio;
    // With an even count this is the upper of the two middle values, index 3 of six; a single
    // residual stands for itself.
    const auto middle = residuals.begin() + static_cast<std::ptrdiff_t>(residuals.size() / 2);
    std::nth_element(residuals.begin(), middle, residuals.end());
    return ws.windowResidual / std::max(*middle, ws.residualFloor);
}

TEST(LagSearch, PeriodAlignedRatioGivesTheBitsOfItsDefinition)
{
    // Windows of several lengths over pulses, a tone with a click and noise,
    // some near the ends of [low, high) where side windows and predictions
    // drop out.
    LagSearchWorkspace ws;
    ws.prepare(160, 600, 3);
    std::vector<std::int64_t> pulses;
    const std::vector<double> signals[] = {jitteredPulses(12000, 6100, 2.0, pulses), tone(12000, 77.7, 0.05, 5000),
                                           tone(12000, 1e9, 1.0, -1)};
    int compared = 0;
    for (const std::vector<double>& x : signals) {
        // The search's contexts reach past the end near it: silence there.
        const auto source = [&x](std::int64_t p) {
            // With a window of 131 samples at 11000 the search reads up to 11131 + 993 = 12124,
            // beyond the 12000 samples present.
            return p < static_cast<std::int64_t>(x.size()) ? x[static_cast<std::size_t>(p)] : 0.0;
        };
        for (const std::int64_t length : {7, 48, 131})
            for (const std::int64_t start : {700, 2500, 6090, 11000}) {
                const LagSearchResult r = findPeriodicLag(ws, source, start, start + length, 24, 600, 3);
                for (const std::int64_t low : {0, 600}) {
                    const double fused = periodAlignedRatio(ws, source, r, start, start + length, 3, low, 12000);
                    const double plain = plainPeriodAlignedRatio(ws, x, r, start, start + length, 3, low, 12000);
                    ASSERT_EQ(std::memcmp(&fused, &plain, sizeof(double)), 0) << length << " at " << start;
                    // Counts the results that differ from the search's own ratio. Both versions
                    // fall back to that ratio when they have no side window, and agreement there
                    // would prove little.
                    compared += fused != r.ratio;
                }
            }
    }
    EXPECT_GT(compared, 10);
}

TEST(LagSearch, EmptyRangesAndSilenceGiveTheNeutralResult)
{
    LagSearchWorkspace ws;
    ws.prepare(64, 600, 3);
    const std::vector<double> x = tone(8000, 100.0, 0.0, -1);
    const std::vector<double> silence(8000, 0.0);
    // Only the last sample of the after context sounds: no lag has a
    // non-silent source, so there is no best lag.
    std::vector<double> lastOnly(8000, 0.0);
    // This is sample 4159. Even the shortest lag of 24 reads no further than 4135, so the
    // reference has energy while every source is silent.
    lastOnly[4040 + 3 * 40 - 1] = 1.0;
    const auto on = [](const std::vector<double>& v) { return [&v](std::int64_t p) { return v[p]; }; };
    // The first three are unusable ranges: an empty window, a shortest lag above the longest, and
    // a lag of 0, which would compare the signal with itself.
    const struct {
        const std::vector<double>* signal;
        std::int64_t start, end;
        std::int32_t minLag, maxLag;
    } cases[] = {{&x, 4000, 4000, 24, 600},
                 {&x, 4000, 4040, 100, 99},
                 {&x, 4000, 4040, 0, 600},
                 {&silence, 4000, 4040, 24, 600},
                 {&lastOnly, 4000, 4040, 24, 600}};
    for (const auto& c : cases) {
        const LagSearchResult r = findPeriodicLag(ws, on(*c.signal), c.start, c.end, c.minLag, c.maxLag, 3);
        EXPECT_EQ(r.correlation, 0.0);
        EXPECT_EQ(r.ratio, 1e9);
    }
}

TEST(LagSearch, APreparedWorkspaceDoesNotAllocate)
{
    LagSearchWorkspace ws;
    ws.prepare(160, 1200, 3);
    // A vector that outgrows its capacity moves to new storage, so unchanged addresses show that
    // the prepared sizes were enough.
    const std::vector<const void*> before = {ws.samples.data(),       ws.energies.data(),
                                             ws.sideResiduals.data(), ws.transform.data(),
                                             ws.crossSpectrum.data(), ws.plans.data()};
    const std::vector<double> x = tone(20000, 90.0, 0.01, -1);
    const auto source = [&x](std::int64_t p) { return x[p]; };
    for (const std::int64_t length : {10, 48, 100, 160}) // transforms of 1024 .. 2048 points
        for (const std::int32_t maxLag : {24, 300, 600, 1200}) {
            const LagSearchResult r = findPeriodicLag(ws, source, 10000, 10000 + length, 8, maxLag, 3);
            // The result is dropped; the call is here only for its use of the workspace.
            periodAlignedRatio(ws, source, r, 10000, 10000 + length, 3, 0, 20000);
        }
    const std::vector<const void*> after = {ws.samples.data(),       ws.energies.data(),
                                            ws.sideResiduals.data(), ws.transform.data(),
                                            ws.crossSpectrum.data(), ws.plans.data()};
    EXPECT_EQ(before, after);
    for (const FftPlan& plan : ws.plans) EXPECT_GT(plan.size, 0);
}

// Every pair of special and ordinary values in the two bins, added to a held
// value or onto zero: the cross term must have the bits of the complex
// expression added to the held value or to a stored zero, signed zeros
// included.
TEST(SeparatedCrossTerm, OntoZeroOrAHeldValueWithTheBitsOfAZeroFilledSum)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // 1e-310 is subnormal, and products of 3e300 overflow to infinity, so the list reaches both
    // ends of the number range as well as the special values.
    const double values[] = {0.0, -0.0, 1.5, -2.25, 1e-310, 3e300, inf, -inf, nan};
    // NaN never equals itself and -0.0 equals 0.0, so the comparison is made on the raw bits of
    // both parts.
    const auto bits = [](const std::complex<double>& c) {
        std::uint64_t out[2];
        std::memcpy(out, &c, sizeof out);
        return std::vector<std::uint64_t>(out, out + 2);
    };
    std::vector<std::complex<double>> transform(4);
    std::int32_t cases = 0;
    for (const double zr : values)
        for (const double zi : values)
            for (const double mr : values)
                for (const double mi : values) {
                    // Bins 1 and 3 mirror each other in a 4-point transform.
                    transform[1] = {zr, zi};
                    transform[3] = {mr, mi};
                    for (const std::int32_t k : {1, 3}) {
                        const bool onZero = cases % 5 == 0;
                        // The remainders by 2, 3 and 5 run independently, so held values with
                        // either sign of zero meet both modes as the cases go by.
                        const std::complex<double> held(cases % 3 == 0 ? -0.0 : 0.25, cases % 2 == 0 ? 0.0 : -0.0);
                        const std::complex<double> start = onZero ? std::complex<double>(0.0, 0.0) : held;
                        const std::complex<double> z = transform[static_cast<std::size_t>(k)];
                        const std::complex<double> zMirror = std::conj(transform[static_cast<std::size_t>(4 - k)]);
                        // Two real signals share one complex transform, and a bin with its
                        // conjugated mirror separates them: half the sum is the first spectrum,
                        // the difference times -0.5i the second. For z = 1.5 and a mirror of
                        // -2.25, a is -0.375, y is -1.875i and the term is 0.703125i.
                        const std::complex<double> a = (z + zMirror) * 0.5;
                        const std::complex<double> y = (z - zMirror) * std::complex<double>(0.0, -0.5);
                        std::complex<double> expected = start;
                        // Adding onto a stored 0.0 turns a term of -0.0 into 0.0, so merely
                        // assigning the term would give other bits.
                        expected += std::conj(a) * y;
                        // When starting from zero the old content must not be read; the NaN would
                        // spread into the sum and show it.
                        std::complex<double> sum = onZero ? std::complex<double>(nan, nan) : held;
                        addSeparatedCrossTerm(transform, k, 4, sum, onZero);
                        ASSERT_EQ(bits(sum), bits(expected)) << zr << " " << zi << " " << mr << " " << mi << " " << k;
                        ++cases;
                    }
                }
}

} // namespace
} // namespace ktr
