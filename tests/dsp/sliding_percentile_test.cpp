#include "dsp/sliding_percentile.h"

#include "tests/dsp/test_signal.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace ktr {
namespace {

using ::testing::ElementsAre;

constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
constexpr float kUnset = -999.0f;

// Brute force: sort every clamped window, NaN below every number.
std::vector<float> reference(const std::vector<float>& src, std::int32_t offset, std::int32_t window,
                             std::int32_t rank, std::int32_t begin, std::int32_t end)
{
    const std::int32_t n = static_cast<std::int32_t>(src.size());
    std::vector<float> dst(src.size(), kUnset);
    for (std::int32_t i = begin; i < end; ++i) {
        std::vector<float> values;
        for (std::int32_t k = 0; k < window; ++k)
            values.push_back(src[static_cast<std::size_t>(std::clamp(i - offset + k, 0, n - 1))]);
        std::stable_sort(values.begin(), values.end(), [](float a, float b) {
            if (std::isnan(a) || std::isnan(b))
                return std::isnan(a) && !std::isnan(b);
            return a < b;
        });
        dst[static_cast<std::size_t>(i)] = values[static_cast<std::size_t>(rank)];
    }
    return dst;
}

bool sameValue(float a, float b)
{
    return (std::isnan(a) && std::isnan(b)) || a == b;
}

std::vector<float> run(const std::vector<float>& src, std::int32_t offset, std::int32_t window,
                       std::int32_t rank, std::int32_t begin, std::int32_t end)
{
    std::vector<float> dst(src.size(), kUnset), scratch;
    slidingPercentile(src.data(), static_cast<std::int32_t>(src.size()), offset, window, rank, dst.data(),
                      scratch, begin, end);
    return dst;
}

TEST(SlidingPercentile, RunningMedianRepeatsTheEndValues)
{
    EXPECT_THAT(run({5, 1, 4}, 1, 3, 1, 0, 3), ElementsAre(5, 4, 4));
    // Clamped, not zero-padded: the running minimum of a positive ramp and
    // the running maximum of a negative one never see a 0 at the edges.
    EXPECT_THAT(run({3, 4, 5, 6, 7}, 1, 3, 0, 0, -1), ElementsAre(3, 3, 4, 5, 6));
    EXPECT_THAT(run({-7, -6, -5, -4, -3}, 1, 3, 2, 0, -1), ElementsAre(-6, -5, -4, -3, -3));
}

TEST(SlidingPercentile, RangeOfOutputs)
{
    const std::vector<float> src{9, 2, 7, 4, 6};
    EXPECT_THAT(run(src, 1, 3, 1, 3, 3), ElementsAre(kUnset, kUnset, kUnset, kUnset, kUnset));
    EXPECT_THAT(run(src, 1, 3, 1, 4, 2), ElementsAre(kUnset, kUnset, kUnset, kUnset, kUnset));
    EXPECT_THAT(run(src, 1, 3, 1, 2, 4), ElementsAre(kUnset, kUnset, 4, 6, kUnset));
    // end = -1 and end > n run to n; a negative begin starts at 0.
    EXPECT_EQ(run(src, 1, 3, 1, 0, -1), run(src, 1, 3, 1, 0, 5));
    EXPECT_EQ(run(src, 1, 3, 1, -7, 99), run(src, 1, 3, 1, 0, 5));
    // Arguments out of range write nothing.
    EXPECT_THAT(run(src, 1, 3, 3, 0, 5), ElementsAre(kUnset, kUnset, kUnset, kUnset, kUnset));
    EXPECT_THAT(run(src, 0, 0, 0, 0, 5), ElementsAre(kUnset, kUnset, kUnset, kUnset, kUnset));
}

// Random data quantised to few levels, so equal values leave and enter the
// window all the time; every rank, centred and off-centre windows, short
// windows (sorted each on its own, in steps of 32, 16, 8 and 4 outputs with
// what they leave over) and long ones (slid, in registers of sixteen and in
// memory), and arrays shorter than the window.
TEST(SlidingPercentile, MatchesBruteForce)
{
    test::TestNoise noise(17);
    struct Case {
        std::int32_t offset, window;
    };
    const Case cases[] = {{0, 1}, {1, 3}, {1, 4}, {4, 9}, {5, 11}, {6, 13}, {7, 15}, {8, 16}, {8, 17},
                          {17, 35}, {30, 61}, {40, 80}, {0, 12}, {11, 12}, {-3, 5}, {40, 9}};
    // Rounding gives -0 as well, which sends short windows to the sliding
    // path; with +0 in its place they take the networks.
    for (const bool negativeZeros : {true, false})
        for (const std::size_t length : {std::size_t{300}, std::size_t{70}, std::size_t{7}}) {
            std::vector<float> src(length);
            for (float& v : src)
                v = static_cast<float>(std::round(noise.next() * 4.0)) + (negativeZeros ? -0.0f : 0.0f);
            const auto begin = static_cast<std::int32_t>(length > 10 ? 5 : 0);
            // Up to the last output too, whose windows reach past the end.
            for (const std::size_t cut : {std::size_t{10}, std::size_t{0}}) {
                const auto end = static_cast<std::int32_t>(length > 10 ? length - cut : length);
                for (const Case& c : cases)
                    for (const std::int32_t rank : {0, c.window / 2, c.window - 1}) {
                        const std::vector<float> got = run(src, c.offset, c.window, rank, begin, end);
                        EXPECT_EQ(got, reference(src, c.offset, c.window, rank, begin, end))
                            << "length " << length << " end " << end << " offset " << c.offset << " window "
                            << c.window << " rank " << rank << (negativeZeros ? "" : ", no -0");
                    }
            }
        }
}

// Negative zeros among the values: equal to +0 in the order, so the values
// of the ranks are right whichever zero holds them.
TEST(SlidingPercentile, NegativeZeroRanksAsZero)
{
    test::TestNoise noise(29);
    std::vector<float> src(120);
    for (std::size_t i = 0; i < src.size(); ++i)
        src[i] = i % 5 == 1 ? -0.0f : static_cast<float>(std::round(noise.next() * 2.0));
    for (const std::int32_t window : {9, 35})
        for (const std::int32_t rank : {0, window / 2, window - 1})
            EXPECT_EQ(run(src, window / 2, window, rank, 0, -1), reference(src, window / 2, window, rank, 0, 120))
                << "window " << window << " rank " << rank;
}

TEST(SlidingPercentile, NanCountsAsTheLowestValue)
{
    test::TestNoise noise(23);
    std::vector<float> src(200);
    for (std::size_t i = 0; i < src.size(); ++i)
        src[i] = (i % 7 == 3 || (i > 100 && i < 112)) ? kNan : static_cast<float>(noise.next());
    src.front() = kNan;
    // Windows of one to five groups of sixteen.
    for (const std::int32_t window : {9, 35, 61, 69})
        for (const std::int32_t rank : {0, 2, window / 2, window - 1}) {
            const std::vector<float> got = run(src, window / 2, window, rank, 0, -1);
            const std::vector<float> expected = reference(src, window / 2, window, rank, 0, 200);
            for (std::size_t i = 0; i < src.size(); ++i)
                EXPECT_TRUE(sameValue(got[i], expected[i]))
                    << "window " << window << " rank " << rank << " i " << i;
        }
    // A single NaN only some windows reach: at either end (also through the
    // clamped edges) or where only off-centre windows see it.
    struct Case {
        std::size_t nanAt;
        std::int32_t offset, begin, end;
    };
    const Case cases[] = {{0, 4, 0, 200}, {199, 4, 150, 200}, {199, -3, 190, 195}, {0, 40, 10, 30}, {120, 4, 0, 118}};
    for (const Case& c : cases) {
        std::vector<float> one(src.size());
        for (std::size_t i = 0; i < one.size(); ++i)
            one[i] = static_cast<float>(std::round(noise.next() * 4.0));
        one[c.nanAt] = kNan;
        for (const std::int32_t rank : {0, 4, 8}) {
            const std::vector<float> got = run(one, c.offset, 9, rank, c.begin, c.end);
            const std::vector<float> expected = reference(one, c.offset, 9, rank, c.begin, c.end);
            for (std::size_t i = 0; i < one.size(); ++i)
                EXPECT_TRUE(sameValue(got[i], expected[i])) << "NaN at " << c.nanAt << " rank " << rank << " i " << i;
        }
    }
    // One NaN in turn at every place a short window's outputs read, so
    // that each lane of every step of the scans for NaN (long spans take
    // wide ones) meets it once.
    struct Span {
        std::size_t length;
        std::int32_t begin, end;
    };
    for (const Span span : {Span{300, 0, 300}, Span{279, 7, 270}, Span{65, 9, 51}, Span{23, 3, 20}}) {
        // Distinct values, so that a rank off by one shows.
        std::vector<float> values(span.length);
        for (float& v : values)
            v = static_cast<float>(noise.next());
        const auto lowest = static_cast<std::size_t>(std::max(span.begin - 4, 0));
        const auto highest = std::min(static_cast<std::size_t>(span.end - 1 + 4), span.length - 1);
        for (std::size_t at = lowest; at <= highest; ++at) {
            std::vector<float> one = values;
            one[at] = kNan;
            const std::vector<float> got = run(one, 4, 9, 4, span.begin, span.end);
            const std::vector<float> expected = reference(one, 4, 9, 4, span.begin, span.end);
            for (std::size_t i = 0; i < one.size(); ++i)
                EXPECT_TRUE(sameValue(got[i], expected[i])) << "NaN at " << at << " of " << span.length << " i " << i;
        }
    }
    // The running maximum of a window with one NaN ignores it.
    EXPECT_THAT(run({1, kNan, 3}, 1, 3, 2, 0, 3), ElementsAre(1, 3, 3));
}

// The slide in plain steps: one sorted window, per output the leaving
// value's first place taken out and the entering value put in. Equal values
// (+0 and -0, NaNs of either sign and any payload) keep the places these
// steps give them.
std::vector<float> slidInMemory(const std::vector<float>& src, std::int32_t offset, std::int32_t window,
                                std::int32_t rank, std::int32_t begin, std::int32_t end)
{
    const auto n = static_cast<std::int32_t>(src.size());
    const auto at = [&](std::int32_t p) { return src[static_cast<std::size_t>(std::clamp(p, 0, n - 1))]; };
    const auto precedes = [](float a, float b) { return (a < b) | ((a != a) & (b == b)); };
    std::vector<float> sorted(static_cast<std::size_t>(window));
    for (std::int32_t k = 0; k < window; ++k)
        sorted[static_cast<std::size_t>(k)] = at(begin - offset + k);
    std::sort(sorted.begin(), sorted.end(), precedes);
    std::vector<float> dst(src.size(), kUnset);
    for (std::int32_t i = begin; i < end; ++i) {
        dst[static_cast<std::size_t>(i)] = sorted[static_cast<std::size_t>(rank)];
        const float out = at(i - offset);
        const float in = at(i - offset + window);
        if (!precedes(out, in) && !precedes(in, out))
            continue;
        const auto place = static_cast<std::size_t>(
            std::count_if(sorted.begin(), sorted.end(), [&](float v) { return precedes(v, out); }));
        sorted.erase(sorted.begin() + static_cast<std::ptrdiff_t>(place));
        // An entering value that comes first goes after the values equal to
        // it, one that comes after before them.
        const auto to = precedes(in, out) ? std::upper_bound(sorted.begin(), sorted.end(), in, precedes)
                                          : std::lower_bound(sorted.begin(), sorted.end(), in, precedes);
        sorted.insert(to, in);
    }
    return dst;
}

// Windows of 17 to 64 values slide in registers: on values with many ties,
// both zeros and NaNs of several payloads, every output holds the very bits
// the plain slide gives.
TEST(SlidingPercentile, TiesKeepTheBitsOfThePlainSlide)
{
    std::vector<float> kinds = {-1.0f, -0.0f, 0.0f, 1.0f, 2.0f};
    for (const std::uint32_t bits : {0x7fc00001u, 0xffc00002u, 0x7fa00003u})
        kinds.push_back(std::bit_cast<float>(bits));
    test::TestNoise noise(29);
    for (const std::int32_t window : {17, 23, 32, 33, 48, 64}) {
        for (const bool withNan : {false, true}) {
            std::vector<float> src(240);
            for (float& v : src) {
                const auto pick = static_cast<std::size_t>((noise.next() * 0.5 + 0.5) * (withNan ? 8 : 5));
                v = kinds[std::min<std::size_t>(pick, withNan ? 7 : 4)];
            }
            for (const std::int32_t rank : {0, window / 2, window - 1}) {
                const std::vector<float> got = run(src, window / 2, window, rank, 3, 230);
                const std::vector<float> expected = slidInMemory(src, window / 2, window, rank, 3, 230);
                for (std::size_t i = 0; i < src.size(); ++i)
                    ASSERT_EQ(std::bit_cast<std::uint32_t>(got[i]), std::bit_cast<std::uint32_t>(expected[i]))
                        << "window " << window << " rank " << rank << (withNan ? ", NaN" : "") << " i " << i;
            }
        }
    }
}

} // namespace
} // namespace ktr
