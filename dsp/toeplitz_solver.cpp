#include "dsp/toeplitz_solver.h"

#include "dsp/avx_lanes.h"
#include "dsp/reversed_lanes_avx512.h"
#include "dsp/cpu_features.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace ktr {

namespace {

bool allFinite(const double* x, std::int32_t n)
{
    for (std::int32_t i = 0; i < n; ++i)
        if (!std::isfinite(x[i]))
            return false;
    return true;
}

#if defined(__x86_64__) || defined(_M_X64)
// Four values of the grown vector per 256-bit register, from k = 1 on: the
// same operations per value as the scalar loop, so the same bits (the
// division is the costly part and gains most from the wider registers). No
// FMA, and no 256-bit value leaves a register (64-bit Windows aligns the
// stack to 16 bytes). Returns the first k not done.
__attribute__((target("avx"))) std::int32_t extendForwardAvx(std::int32_t i, double e, double denominator,
                                                              const double* f, double* g)
{
    const __m256d scale = _mm256_set1_pd(e);
    const __m256d divisor = _mm256_set1_pd(denominator);
    std::int32_t k = 1;
    for (; k + 4 <= i; k += 4) {
        // f[i - k - 3 .. i - k] turned round into the lanes of k .. k + 3.
        const __m256d reversed = avx::reversedAt(f + (i - k - 3));
        const __m256d value = _mm256_sub_pd(_mm256_loadu_pd(f + k), _mm256_mul_pd(scale, reversed));
        _mm256_storeu_pd(g + k, _mm256_div_pd(value, divisor));
    }
    return k;
}

// extendForwardAvx eight values per 512-bit register, the last few under a
// mask: every k from 1 to i - 1.
__attribute__((KTR_TARGET_AVX512)) void extendForwardAvx512(std::int32_t i, double e, double denominator,
                                                            const double* f, double* g)
{
    const __m512d scale = _mm512_set1_pd(e);
    const __m512d divisor = _mm512_set1_pd(denominator);
    std::int32_t k = 1;
    for (; k + 8 <= i; k += 8) {
        // f[i - k - 7 .. i - k] turned round into the lanes of k .. k + 7.
        const __m512d value =
            _mm512_sub_pd(_mm512_loadu_pd(f + k), _mm512_mul_pd(scale, avx512::reversedAt(f + (i - k - 7))));
        _mm512_storeu_pd(g + k, _mm512_div_pd(value, divisor));
    }
    if (k < i) {
        const std::int32_t left = i - k;
        const auto m = static_cast<__mmask8>((1u << left) - 1);
        const __m512d value = _mm512_sub_pd(_mm512_maskz_loadu_pd(m, f + k),
                                            _mm512_mul_pd(scale, avx512::reversedFirst(f + 1, left)));
        _mm512_mask_storeu_pd(g + k, m, _mm512_div_pd(value, divisor));
    }
}
#else
std::int32_t extendForwardAvx(std::int32_t, double, double, const double*, double*)
{
    return 1;
}

void extendForwardAvx512(std::int32_t, double, double, const double*, double*) {}
#endif

// One step of the forward vector (solving T_i f = e_1), grown from length i
// to i + 1 into g, f unchanged. e is the overhang sum t[i - j] f[j]; the
// caller has checked e^2 < 1.
void extendForwardVectorInto(std::int32_t i, double e, const double* f, double* g)
{
    const double denominator = 1.0 - e * e;
    g[0] = f[0] / denominator;
    static const bool useAvx512 = cpuHasAvx512();
    static const bool useAvx = cpuHasAvx();
    if (useAvx512) {
        extendForwardAvx512(i, e, denominator, f, g);
    } else {
        std::int32_t k = useAvx ? extendForwardAvx(i, e, denominator, f, g) : 1;
        for (; k < i; ++k) g[k] = (f[k] - e * f[i - k]) / denominator;
    }
    g[i] = e * f[0] / (e * e - 1.0);
}

// The same step with the grown vector back in f.
void extendForwardVector(std::int32_t i, double e, double* f, double* g)
{
    extendForwardVectorInto(i, e, f, g);
    for (std::int32_t k = 0; k <= i; ++k)
        f[k] = g[k];
}

// Running overhang sums of the next step.
struct OverhangSums {
    double e;
    double s1;
    double s2;
};

#if defined(__x86_64__) || defined(_M_X64)
// The solutions' update by the new forward vector and the next step's
// overhang sums, four k at a time: the updates and products in 256-bit
// registers, the products then added one by one in k order, so every sum
// has the scalar loop's bits. Returns the first k not done.
__attribute__((target("avx"))) std::int32_t updateAndSumAvx(std::int32_t k, std::int32_t i, double step1,
                                                             double step2, const double* fw, const double* row,
                                                             double* x1, double* x2, OverhangSums& sums)
{
    const __m256d c1 = _mm256_set1_pd(step1);
    const __m256d c2 = _mm256_set1_pd(step2);
    double e = sums.e;
    double s1 = sums.s1;
    double s2 = sums.s2;
    for (; k + 3 <= i; k += 4) {
        const __m256d f = avx::reversedAt(fw + (i - k - 3));
        const __m256d y1 = _mm256_add_pd(_mm256_loadu_pd(x1 + k), _mm256_mul_pd(c1, f));
        const __m256d y2 = _mm256_add_pd(_mm256_loadu_pd(x2 + k), _mm256_mul_pd(c2, f));
        _mm256_storeu_pd(x1 + k, y1);
        _mm256_storeu_pd(x2 + k, y2);
        const __m256d taps = avx::reversedAt(row - k - 3);
        e = avx::addLanesInOrder(e, _mm256_mul_pd(taps, _mm256_loadu_pd(fw + k)));
        s1 = avx::addLanesInOrder(s1, _mm256_mul_pd(taps, y1));
        s2 = avx::addLanesInOrder(s2, _mm256_mul_pd(taps, y2));
    }
    sums = {e, s1, s2};
    return k;
}
#else
std::int32_t updateAndSumAvx(std::int32_t k, std::int32_t, double, double, const double*, const double*, double*,
                             double*, OverhangSums&)
{
    return k;
}
#endif

// The index of the last nonzero value of t[0 .. n). The products of the
// zero values beyond it are the leading terms of every overhang sum; the
// sums start at +0.0 and adding a zero product to +0.0 gives +0.0, so
// leaving those terms out changes no bit while the forward vector and the
// solutions are finite (once either is not, the solution stays non-finite
// and the solve fails either way).
std::int32_t bandwidth(const double* t, std::int32_t n)
{
    std::int32_t q = n - 1;
    while (q > 0 && t[q] == 0.0)
        --q;
    return q;
}

} // namespace

bool solveToeplitz(const double* t, std::int32_t n, const double* b, double* x,
                   std::vector<double>& f, std::vector<double>& g)
{
    if (n <= 0 || !(t[0] > 0.0))
        return false;
    f.resize(static_cast<std::size_t>(n));
    g.resize(static_cast<std::size_t>(n));
    double* fw = f.data();
    double* gw = g.data();

    const std::int32_t q = bandwidth(t, n);
    fw[0] = 1.0 / t[0];
    x[0] = b[0] / t[0];
    for (std::int32_t i = 1; i < n; ++i) {
        double e = 0.0;
        double s = 0.0;
        for (std::int32_t j = std::max(i - q, 0); j < i; ++j) {
            e += t[i - j] * fw[j];
            s += t[i - j] * x[j];
        }
        if (!(e * e < 1.0))
            return false;
        extendForwardVector(i, e, fw, gw);
        const double step = b[i] - s;
        x[i] = 0.0;
        for (std::int32_t k = 0; k <= i; ++k)
            x[k] += step * fw[i - k];
    }
    return allFinite(x, n);
}

bool solveToeplitzTwoRhs(const double* t, std::int32_t n, const double* b1, const double* b2,
                         double* x1, double* x2, std::vector<double>& f, std::vector<double>& g)
{
    if (n <= 0 || !(t[0] > 0.0))
        return false;
    f.resize(static_cast<std::size_t>(n));
    g.resize(static_cast<std::size_t>(n));
    double* fw = f.data();
    double* gw = g.data();

    const std::int32_t q = bandwidth(t, n);
    fw[0] = 1.0 / t[0];
    x1[0] = b1[0] / t[0];
    x2[0] = b2[0] / t[0];
    // The overhang sums of step i are accumulated in step i - 1, in the pass
    // that updates the solutions (the same terms in the same order as a
    // pass of their own); the forward vector alternates between f and g.
    double e = 0.0;
    double s1 = 0.0;
    double s2 = 0.0;
    if (n > 1) {
        e += t[1] * fw[0];
        s1 += t[1] * x1[0];
        s2 += t[1] * x2[0];
    }
    for (std::int32_t i = 1; i < n; ++i) {
        if (!(e * e < 1.0))
            return false;
        extendForwardVectorInto(i, e, fw, gw);
        std::swap(fw, gw);
        const double step1 = b1[i] - s1;
        const double step2 = b2[i] - s2;
        x1[i] = 0.0;
        x2[i] = 0.0;
        if (i + 1 == n) {
            for (std::int32_t k = 0; k <= i; ++k) {
                x1[k] += step1 * fw[i - k];
                x2[k] += step2 * fw[i - k];
            }
            break;
        }
        const double* row = t + i + 1;
        e = 0.0;
        s1 = 0.0;
        s2 = 0.0;
        // Row values beyond the bandwidth are zero: those k only update.
        const std::int32_t firstTap = std::max(i + 1 - q, 0);
        for (std::int32_t k = 0; k < firstTap; ++k) {
            x1[k] += step1 * fw[i - k];
            x2[k] += step2 * fw[i - k];
        }
        static const bool useAvx = cpuHasAvx();
        std::int32_t k = firstTap;
        if (useAvx) {
            OverhangSums sums{e, s1, s2};
            k = updateAndSumAvx(k, i, step1, step2, fw, row, x1, x2, sums);
            e = sums.e;
            s1 = sums.s1;
            s2 = sums.s2;
        }
        for (; k <= i; ++k) {
            x1[k] += step1 * fw[i - k];
            x2[k] += step2 * fw[i - k];
            const double tap = row[-k];
            e += tap * fw[k];
            s1 += tap * x1[k];
            s2 += tap * x2[k];
        }
    }
    return allFinite(x1, n) && allFinite(x2, n);
}

} // namespace ktr
