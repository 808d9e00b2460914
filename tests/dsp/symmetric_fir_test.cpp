/*
 * Checks that the folded form of a symmetric FIR gives the same doubles, bit for bit in the sums
 * tested, whichever route computes it. The general entry point is compared with a scalar sum
 * written out in the test, the AVX and AVX-512 kernels with that same sum, and the phase-split
 * form with the strided one. Taps come from designBandpassFir with an odd length of 2 * half + 1,
 * so h[half] is the centre. Output buffers are prefilled with -7.0, which shows up any write
 * beyond what a call should produce.
 */
#include "dsp/symmetric_fir.h"

#include "dsp/bandpass_fir_design.h"
#include "dsp/cpu_features.h"
#include "dsp/fir_kernels_avx.h"
#include "dsp/sliding_dot_product.h"
#include "tests/dsp/test_signal.h"

#include <gtest/gtest.h>

#include <vector>

namespace ktr {
namespace {

// Exact equality holds only if the additions happen in one fixed sequence, because floating-point
// addition is not associative. A change to the blocking that reorders the sum fails here even when
// its result is just as accurate.
TEST(SymmetricFir, FoldsThePairsInOneOrderWhateverTheBlocking)
{
    test::TestNoise noise(3);
    // The furthest read is the case {41, 29} with half 24: 40 * 29 + 49 = 1209 samples. A larger
    // count, stride or half must still fit in this length.
    std::vector<double> x(3000);
    for (double& v : x) v = noise.next();

    const struct {
        std::int32_t count, stride;
    } cases[] = {{1, 1},  {15, 1},  {16, 1}, {24, 1}, {31, 1},  {37, 1},
                 {56, 1}, {200, 1}, {3, 7},  {9, 7},  {41, 29}, {0, 1}};
    // An even and an odd number of taps either side (the taps may be taken
    // two per step).
    for (const std::int32_t half : {24, 23}) {
        const std::vector<double> h = designBandpassFir(2 * half + 1, {{0.1, 0.4}}, 6.0);
        for (const auto& c : cases) {
            std::vector<double> out(static_cast<std::size_t>(c.count) + 1, -7.0);
            symmetricFir(h.data(), half, x.data(), out.data(), c.count, c.stride);
            std::vector<double> plain(out.size());
            slidingDotProduct(h.data(), 2 * half + 1, x.data(), plain.data(), c.count, c.stride);
            for (std::int32_t i = 0; i < c.count; ++i) {
                // Output i covers the samples from i * stride to i * stride + 2 * half, so its
                // centre lies half samples after its start.
                const double* centre = x.data() + i * c.stride + half;
                double expected = h[static_cast<std::size_t>(half)] * centre[0];
                // The reference order is the centre product first, then the pairs outwards from k
                // = 1, each pair added before its one multiplication.
                for (int k = 1; k <= half; ++k)
                    expected += h[static_cast<std::size_t>(half + k)] * (centre[k] + centre[-k]);
                ASSERT_EQ(out[static_cast<std::size_t>(i)], expected)
                    << half << " " << c.count << " " << c.stride << " " << i;
                // The sum over all taps without folding rounds differently, so it can only be
                // compared within a tolerance.
                ASSERT_NEAR(out[static_cast<std::size_t>(i)], plain[static_cast<std::size_t>(i)], 1e-14);
            }
            EXPECT_EQ(out[static_cast<std::size_t>(c.count)], -7.0);  // nothing written past count
        }
    }
}

// The 256- and 512-bit kernels called directly (the dispatch runs only the
// widest the processor has): every count up to past two passes of sixty-four,
// so that each pass size and each tail of eights is reached.
TEST(SymmetricFir, WideKernelsGiveTheBitsOfTheFoldedSum)
{
    test::TestNoise noise(7);
    std::vector<double> x(400);
    for (double& v : x) v = noise.next();
    using Kernel = std::int32_t (*)(const double*, std::int32_t, const double*, double*, std::int32_t);
    const struct {
        bool available;
        Kernel kernel;
        std::int32_t block;
        const char* name;
    } forms[] = {{cpuHasAvx(), symmetricFirAvx, 16, "avx"},
                 {cpuHasAvx512(), symmetricFirAvx512, 1, "avx512"}};
    for (const auto& form : forms) {
        // Calling a kernel on a processor without its instructions would end the test program, so
        // that form is skipped.
        if (!form.available) continue;
        // Taps in blocks of eight: none, part of one, one, and several.
        for (const std::int32_t half : {0, 1, 2, 7, 8, 9, 16, 23, 24}) {
            const std::vector<double> h = designBandpassFir(2 * half + 1, {{0.1, 0.4}}, 6.0);
            for (std::int32_t count = 0; count <= 140; ++count) {
                std::vector<double> out(static_cast<std::size_t>(count) + 1, -7.0);
                const std::int32_t done = form.kernel(h.data(), half, x.data(), out.data(), count);
                // A kernel returns how many leading outputs it wrote. For count 37 the AVX form
                // does 32 and the AVX-512 form all 37; for count 7 both do none.
                const std::int32_t expectedDone =
                    form.block == 1 ? (count >= 8 ? count : 0) : count / 16 * 16;
                ASSERT_EQ(done, expectedDone) << form.name << " count " << count;
                for (std::int32_t i = 0; i < done; ++i) {
                    const double* centre = x.data() + i + half;
                    double expected = h[static_cast<std::size_t>(half)] * centre[0];
                    for (int k = 1; k <= half; ++k)
                        expected += h[static_cast<std::size_t>(half + k)] * (centre[k] + centre[-k]);
                    ASSERT_EQ(out[static_cast<std::size_t>(i)], expected)
                        << form.name << " half " << half << " count " << count << " at " << i;
                }
                // The outputs from done up to count must stay untouched as well, since they are
                // left for the caller to compute.
                for (std::size_t i = static_cast<std::size_t>(done); i < out.size(); ++i)
                    ASSERT_EQ(out[i], -7.0) << form.name << " wrote past done, count " << count;
            }
        }
    }
}

TEST(SymmetricFir, PhasesGiveTheBitsOfTheStridedForm)
{
    // Half lengths below, at and above the stride (the taps cross several
    // phases both ways), counts around the blocks of four, eight and 32.
    test::TestNoise noise(5);
    std::vector<double> x(6000);
    for (double& v : x) v = noise.next();
    const struct {
        std::int32_t half, stride, count;
    } cases[] = {{20, 2, 131}, {20, 2, 45},  {80, 8, 33},  {320, 32, 8}, {3, 7, 13},  {7, 7, 4},
                 {24, 5, 1},   {24, 5, 0},   {10, 3, 9},   {20, 2, 64},  {6, 4, 100}, {13, 3, 7},
                 {40, 4, 37},  {160, 16, 5}, {80, 8, 128}, {320, 32, 1}, {4, 2, 3}};
    for (const auto& c : cases) {
        const std::vector<double> h = designBandpassFir(2 * c.half + 1, {{0.0, 1.0 / c.stride}}, 5.0);
        // Samples read by all outputs together: {3, 7, 13} gives 7 * 12 + 7 = 91. With count 0 the
        // formula stays positive for {24, 5, 0}, at 44.
        const std::int64_t span = static_cast<std::int64_t>(c.stride) * (c.count - 1) + 2 * c.half + 1;
        // Rounded up so that the longest phase fits. For {20, 2, 131} the span of 301 gives 151
        // per phase, and the last slot of phase 1 is padding that must be zero.
        const std::int64_t phaseLength = (span + c.stride - 1) / c.stride;
        std::vector<double> phases(static_cast<std::size_t>(c.stride * phaseLength), 0.0);
        // Sample j goes to phase j % stride at place j / stride; with stride 5, sample 13 is entry
        // 2 of phase 3. The next output then reads each tap's sample one place further on in the
        // same phase.
        for (std::int64_t j = 0; j < span; ++j)
            phases[static_cast<std::size_t>((j % c.stride) * phaseLength + j / c.stride)] = x[static_cast<std::size_t>(j)];
        // stridePhases writes the same layout over stale values, padding included.
        std::vector<double> split(phases.size() + 1, -7.0);
        stridePhases(x.data(), span, c.stride, phaseLength, split.data());
        for (std::size_t i = 0; i < phases.size(); ++i)
            ASSERT_EQ(split[i], phases[i]) << c.stride << " " << span << " at " << i;
        ASSERT_EQ(split.back(), -7.0);
        std::vector<double> expected(static_cast<std::size_t>(c.count) + 1, -7.0);
        std::vector<double> got(expected.size(), -7.0);
        symmetricFir(h.data(), c.half, x.data(), expected.data(), c.count, c.stride);
        symmetricFirPhases(h.data(), c.half, phases.data(), phaseLength, c.stride, got.data(), c.count);
        // The loop takes in the extra last element, so a write past count by either form fails
        // too.
        for (std::size_t i = 0; i < got.size(); ++i)
            ASSERT_EQ(got[i], expected[i]) << c.half << " " << c.stride << " " << c.count << " at " << i;
        // Each wide form alone, for the outputs it says it has done.
        using Kernel = std::int32_t (*)(const double*, std::int32_t, const double*, std::int64_t,
                                        std::int32_t, double*, std::int32_t);
        const struct {
            bool available;
            Kernel kernel;
            std::int32_t least, block;
        } forms[] = {{cpuHasAvx(), symmetricFirPhasesAvx, 4, 4},
                     {cpuHasAvx512(), symmetricFirPhasesAvx512, 8, 1}};
        for (const auto& form : forms) {
            if (!form.available) continue;
            std::vector<double> wide(expected.size(), -7.0);
            const std::int32_t done =
                form.kernel(h.data(), c.half, phases.data(), phaseLength, c.stride, wide.data(), c.count);
            // With count 7 the AVX form does 4 outputs and the AVX-512 form, which needs at least
            // 8, does none; with 45 they do 44 and 45.
            ASSERT_EQ(done, c.count >= form.least ? c.count / form.block * form.block : 0) << c.count;
            for (std::int32_t i = 0; i < done; ++i)
                ASSERT_EQ(wide[static_cast<std::size_t>(i)], expected[static_cast<std::size_t>(i)])
                    << "least " << form.least << " half " << c.half << " count " << c.count << " at " << i;
            for (std::size_t i = static_cast<std::size_t>(done); i < wide.size(); ++i)
                ASSERT_EQ(wide[i], -7.0);
        }
    }
}

} // namespace
} // namespace ktr
