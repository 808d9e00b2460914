#include "restoration/declick/clamped_quadratic_root.h"
#include "restoration/declick/sparse_fir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace ktr {
namespace {

TEST(SparseFir, ListsOnlyNonzeroFiniteTaps)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<double> taps{1.0, 0.0, -0.5, nan, 0.0, 2.0, -0.0};
    std::vector<std::int32_t> indices(taps.size(), -7);
    const std::int32_t count = listNonzeroTaps(taps.data(), static_cast<std::int32_t>(taps.size()), indices.data());
    ASSERT_EQ(count, 3);
    EXPECT_EQ(indices[0], 0);
    EXPECT_EQ(indices[1], 2);
    EXPECT_EQ(indices[2], 5);
}

// Both strides against one sum per output in list order (the filter works
// tap by tap, in blocks of four), with a NaN tap that must not reach the
// output.
TEST(SparseFir, FiltersOverListedTapsInBothDirections)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Thirteen listed taps: three blocks of four and one alone.
    const std::vector<double> taps{1.0, 0.0, -0.5, nan, 0.25, 0.1,  0.0,   -0.3, 0.7,
                                   1e-3, 2.0, -1.5, 0.0, 0.6,  0.05, -0.02, 0.3};
    const std::int32_t size = static_cast<std::int32_t>(taps.size());
    std::vector<std::int32_t> indices(taps.size());
    const std::int32_t tapCount = listNonzeroTaps(taps.data(), size, indices.data());
    ASSERT_EQ(tapCount, 13);
    std::vector<double> signal;
    for (int i = 0; i < 50; ++i) signal.push_back(std::sin(1.3 * i) + 0.01 * i);

    struct Case {
        std::int32_t stride;
        std::int32_t origin; // signal index that out[0] reads at tap 0
    };
    for (const Case c : {Case{+1, 0}, Case{-1, size - 1}})
    for (const std::int32_t count : {3, 8, 12, 13, 15, 16, 21}) {
        std::vector<double> out(count, nan);
        applySparseFir(taps.data(), indices.data(), tapCount, signal.data() + c.origin, c.stride, out.data(),
                       count);
        for (std::int32_t i = 0; i < count; ++i) {
            double expected = 0.0;
            for (std::int32_t j = 0; j < tapCount; ++j) {
                const std::int32_t k = indices[static_cast<std::size_t>(j)];
                expected += taps[static_cast<std::size_t>(k)] * signal[static_cast<std::size_t>(c.origin + i + c.stride * k)];
            }
            EXPECT_EQ(out[static_cast<std::size_t>(i)], expected)
                << "stride " << c.stride << " count " << count << " i " << i;
        }
    }
}

TEST(ClampedQuadraticRoot, Branches)
{
    struct Case {
        const char* branch;
        double target, a, b, c;
        double expected;
    };
    const Case cases[] = {
        {"no reduction needed", 3.0, 1.0, 1.0, 1.0, 1.0},
        {"fixed part alone too rough", 0.5, 1.0, 0.0, 1.0, 0.0},
        // t^2 + 0 t + 0.25 = 0.5  ->  t = 0.5
        {"root of the quadratic", 0.5, 1.0, 0.0, 0.25, 0.5},
        // 2 t^2 - t + 0.2 = 0.2 at t = 0 and t = 0.5: the larger root is taken
        {"larger root", 0.2, 2.0, -1.0, 0.2, 0.5},
        {"no quadratic term", 1.0, 0.0, 2.0, 0.5, 1.0},
        {"negative quadratic term", 1.0, -1.0, 3.0, 0.5, 1.0},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(clampedQuadraticRoot(c.target, c.a, c.b, c.c), c.expected) << c.branch;
}

} // namespace
} // namespace ktr
