// RepeatCache: a bin's value is recomputed exactly when its argument or the
// shared parameter changed, never for a NaN argument taken as a repeat, and
// each bin keeps its own argument.

#include "restoration/noise/repeat_cache.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace ktr {
namespace {

int calls = 0;

struct CountedLog {
    static double compute(float x, double r)
    {
        ++calls;
        return std::log(x * (1.0 - r) + r);
    }
};

TEST(RepeatCache, RecomputesOnlyWhenTheArgumentOrParameterChanges)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Step {
        std::int32_t bin;
        float x;
        double r;
        int newCalls;
    };
    const Step steps[] = {
        {0, 0.5f, 0.1, 1},  {0, 0.5f, 0.1, 0},  {1, 0.5f, 0.1, 1},  {0, 0.25f, 0.1, 1}, {0, 0.25f, 0.2, 1},
        {1, 0.5f, 0.2, 1},  {2, 0.0f, 0.2, 1},  {2, -0.0f, 0.2, 0}, {2, nan, 0.2, 1},   {2, nan, 0.2, 1},
        {2, 1.0f, 0.2, 1},  {2, 1.0f, 0.2, 0},
    };
    RepeatCache<CountedLog, float> cache;
    cache.resize(3);
    for (const Step& s : steps) {
        const int before = calls;
        const double v = cache.value(s.bin, s.x, s.r);
        EXPECT_EQ(calls - before, s.newCalls) << s.bin << " " << s.x << " " << s.r;
        const double expected = std::log(s.x * (1.0 - s.r) + s.r);
        if (std::isnan(expected))
            EXPECT_TRUE(std::isnan(v));
        else
            EXPECT_EQ(v, expected);
    }
}

// The same, taking a row's changed bins in one call.
struct CountedRowLog {
    static double compute(float x, double r) { return CountedLog::compute(x, r); }
    static void computeRow(const float* x, std::int32_t count, double r, double* out)
    {
        for (std::int32_t k = 0; k < count; ++k) out[k] = CountedLog::compute(x[k], r);
    }
};

template <typename F>
void checkRowsRecomputeTheSameBins()
{
    // Rows in turn: repeats, a changed bin, a changed parameter.
    const float rows[3][4] = {
        {0.5f, 0.25f, 0.0f, 1.0f}, {0.5f, 0.75f, 0.0f, 1.0f}, {0.5f, 0.75f, 0.0f, 1.0f}};
    const double parameters[3] = {0.1, 0.1, 0.2};
    const int newCalls[3] = {4, 1, 4};
    RepeatCache<F, float> cache;
    cache.resize(4);
    for (int k = 0; k < 3; ++k) {
        double out[4] = {};
        const int before = calls;
        cache.values(rows[k], parameters[k], out, 4);
        EXPECT_EQ(calls - before, newCalls[k]) << k;
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(out[i], std::log(rows[k][i] * (1.0 - parameters[k]) + parameters[k])) << k << " " << i;
    }
    // The row's arguments are the bins' own: single values repeat them.
    const int before = calls;
    EXPECT_EQ(cache.value(1, 0.75f, 0.2), std::log(0.75f * (1.0 - 0.2) + 0.2));
    EXPECT_EQ(calls, before);
}

TEST(RepeatCache, ARowOfValuesRecomputesTheSameBins)
{
    checkRowsRecomputeTheSameBins<CountedLog>();
    checkRowsRecomputeTheSameBins<CountedRowLog>();
}

} // namespace
} // namespace ktr
