#include "dsp/symmetric_fir.h"

#include "dsp/bandpass_fir_design.h"
#include "dsp/sliding_dot_product.h"
#include "tests/dsp/test_signal.h"

#include <gtest/gtest.h>

#include <vector>

namespace ktr {
namespace {

TEST(SymmetricFir, FoldsThePairsInOneOrderWhateverTheBlocking)
{
    const std::vector<double> h = designBandpassFir(2 * 24 + 1, {{0.1, 0.4}}, 6.0);
    test::TestNoise noise(3);
    std::vector<double> x(3000);
    for (double& v : x) v = noise.next();

    const struct {
        std::int32_t count, stride;
    } cases[] = {{1, 1}, {15, 1}, {16, 1}, {24, 1}, {31, 1}, {37, 1}, {200, 1}, {3, 7}, {9, 7}, {41, 29}, {0, 1}};
    for (const auto& c : cases) {
        std::vector<double> out(static_cast<std::size_t>(c.count) + 1, -7.0);
        symmetricFir(h.data(), 24, x.data(), out.data(), c.count, c.stride);
        std::vector<double> plain(out.size());
        slidingDotProduct(h.data(), 49, x.data(), plain.data(), c.count, c.stride);
        for (std::int32_t i = 0; i < c.count; ++i) {
            const double* centre = x.data() + i * c.stride + 24;
            double expected = h[24] * centre[0];
            for (int k = 1; k <= 24; ++k) expected += h[24 + k] * (centre[k] + centre[-k]);
            ASSERT_EQ(out[static_cast<std::size_t>(i)], expected) << c.count << " " << c.stride << " " << i;
            ASSERT_NEAR(out[static_cast<std::size_t>(i)], plain[static_cast<std::size_t>(i)], 1e-14);
        }
        EXPECT_EQ(out[static_cast<std::size_t>(c.count)], -7.0);  // nothing written past count
    }
}

} // namespace
} // namespace ktr
