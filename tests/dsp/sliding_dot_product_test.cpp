/*
 * Checks that slidingDotProduct gives out[i] as the sum of h[k] * x[i * stride + k], first on
 * small inputs and then against plain loops over many counts and strides. The AVX and AVX-512
 * kernels are also called directly; they take no stride and return how many outputs they wrote.
 * Comparisons are exact, and filler values of 9 reveal writes past the end.
 */
#include "dsp/sliding_dot_product.h"

#include "dsp/cpu_features.h"
#include "dsp/fir_kernels_avx.h"
#include "tests/dsp/test_signal.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace ktr {
namespace {

using ::testing::ElementsAre;

TEST(SlidingDotProduct, SmallExample)
{
    const double h[] = {1.0, -1.0};
    const double x[] = {1.0, 3.0, 6.0};
    std::vector<double> out(2, 9.0);
    // The coefficients are not reversed: 1 - 3 = -2 and 3 - 6 = -3, where a convolution would give
    // 2 and 3.
    slidingDotProduct(h, 2, x, out.data(), 2, 1);
    EXPECT_THAT(out, ElementsAre(-2.0, -3.0));
}

TEST(SlidingDotProduct, NoCoefficientsGiveZeros)
{
    const double x[] = {1.0, 2.0, 3.0};
    std::vector<double> out(3, 9.0);
    // Null coefficients are passed with a count of 0, and the outputs must still be overwritten
    // with zeros.
    slidingDotProduct(nullptr, 0, x, out.data(), 3, 1);
    EXPECT_THAT(out, ElementsAre(0.0, 0.0, 0.0));
}

// Every count around the block sizes and several strides: the blocked sums
// are bit-identical to a plain sum in increasing k.
TEST(SlidingDotProduct, BlockedSumsEqualPlainSums)
{
    test::TestNoise noise(5);
    // The furthest read is at 79 * 3 + 12 = 249, within the 400 values.
    std::vector<double> h(13), x(400);
    for (double& v : h)
        v = noise.next();
    for (double& v : x)
        v = noise.next();
    for (const std::int32_t stride : {1, 2, 3})
        for (const std::int32_t m : {1, 7, 13})
            for (std::int32_t count = 0; count <= 80; ++count) {
                // One extra element serves as a guard after the last output; at count 0 it is the
                // only one.
                std::vector<double> out(static_cast<std::size_t>(count) + 1, 9.0);
                slidingDotProduct(h.data(), m, x.data(), out.data(), count, stride);
                for (std::int32_t i = 0; i < count; ++i) {
                    // Floating-point addition depends on order, so this reference must add from k
                    // = 0 upwards for the exact comparison to hold.
                    double sum = 0.0;
                    for (std::int32_t k = 0; k < m; ++k)
                        sum += h[static_cast<std::size_t>(k)] * x[static_cast<std::size_t>(i * stride + k)];
                    EXPECT_EQ(out[static_cast<std::size_t>(i)], sum)
                        << "stride " << stride << " m " << m << " count " << count << " i " << i;
                }
                EXPECT_EQ(out.back(), 9.0) << "wrote past count " << count;
            }
}

// The 256- and 512-bit kernels called directly (the dispatch runs only the
// widest the processor has), over counts past two passes of sixty-four so
// that each pass size and each tail is reached.
TEST(SlidingDotProduct, WideKernelsGiveThePlainSums)
{
    test::TestNoise noise(9);
    std::vector<double> h(13), x(400);
    for (double& v : h) v = noise.next();
    for (double& v : x) v = noise.next();
    using Kernel = std::int32_t (*)(const double*, std::int32_t, const double*, double*, std::int32_t);
    // The field least is the smallest count for which the kernel does any work.
    const struct {
        bool available;
        Kernel kernel;
        std::int32_t least;
        const char* name;
    } forms[] = {{cpuHasAvx(), slidingDotProductAvx, 4, "avx"},
                 {cpuHasAvx512(), slidingDotProductAvx512, 8, "avx512"}};
    for (const auto& form : forms) {
        // Running a kernel on a processor without its instructions would end the test program, so
        // that form is skipped.
        if (!form.available) continue;
        for (const std::int32_t m : {1, 2, 7, 13})
            for (std::int32_t count = 0; count <= 200; ++count) {
                std::vector<double> out(static_cast<std::size_t>(count) + 1, 9.0);
                const std::int32_t done = form.kernel(h.data(), m, x.data(), out.data(), count);
                // A kernel does all or nothing: with 8 as its least, count 7 returns 0 and count
                // 13 returns 13. The assertion stops the test before a wrong result could serve as
                // a loop bound below.
                ASSERT_EQ(done, count >= form.least ? count : 0) << form.name << " count " << count;
                for (std::int32_t i = 0; i < done; ++i) {
                    double sum = 0.0;
                    for (std::int32_t k = 0; k < m; ++k)
                        sum += h[static_cast<std::size_t>(k)] * x[static_cast<std::size_t>(i + k)];
                    ASSERT_EQ(out[static_cast<std::size_t>(i)], sum)
                        << form.name << " m " << m << " count " << count << " i " << i;
                }
                // Starting at done covers the guard and, where the kernel declined a small count,
                // the whole output, which must then be untouched.
                for (std::size_t i = static_cast<std::size_t>(done); i < out.size(); ++i)
                    ASSERT_EQ(out[i], 9.0) << form.name << " wrote past done, count " << count;
            }
    }
}

} // namespace
} // namespace ktr
