/*
 * Rebuilds the samples of a gap by fitting a linear predictor to the audio around it and solving
 * for the values that make the prediction error match a seeded noise sequence. Data runs one way
 * through the workspace: windowed contexts, autocorrelation, coefficients, error filter, then the
 * right-hand side and matrix column of a symmetric Toeplitz system. Each stage reads what the one
 * before it left there, so the order is fixed and one workspace cannot serve two solves at once.
 * The autocorrelation helpers split the lags into groups of 16, 4 and 1.
 */
#include "restoration/decrackle/crackle_core_solver.h"

#include "dsp/hann_window.h"
#include "dsp/levinson_durbin.h"
#include "dsp/toeplitz_solver.h"
#include "restoration/seeded_noise.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ktr {

namespace {

// r[lag .. lag + K) with r[lag] = sum over the left context, then over the
// right one, of s[j + lag] s[j], j ascending. The K lags run side by side
// (their sums are independent, so the additions overlap), each in that same
// order of terms.
template <int K>
void autocorrelateLags(const double* left, const double* right, std::int32_t c, std::int32_t lag, double* r)
{
    double sum[K] = {};
    for (const double* s : {left, right}) {
        // Number of j for which all K lags stay inside the context. With c = 20, lag = 0 and K =
        // 16 it is 5: j = 4 reaches index 19, the last sample.
        const std::int32_t common = c - lag - (K - 1); // j + lag + K - 1 < c
        std::int32_t j = 0;
#if defined(__SSE2__)
        if constexpr (K % 2 == 0) {
            // Lag pairs in the lanes of one register: the same product and
            // addition per lane.
            __m128d acc[K / 2];
            // Reloading from sum lets the right context continue on the left one's totals.
            for (int h = 0; h < K / 2; ++h) acc[h] = _mm_loadu_pd(sum + 2 * h);
            for (; j < common; ++j) {
                const __m128d v = _mm_set1_pd(s[j]);
                const double* lagged = s + j + lag;
                for (int h = 0; h < K / 2; ++h)
                    acc[h] = _mm_add_pd(acc[h], _mm_mul_pd(_mm_loadu_pd(lagged + 2 * h), v));
            }
            for (int h = 0; h < K / 2; ++h) _mm_storeu_pd(sum + 2 * h, acc[h]);
        }
#endif
        for (; j < common; ++j) {
            const double v = s[j];
            const double* lagged = s + j + lag;
            for (int q = 0; q < K; ++q) sum[q] += lagged[q] * v;
        }
        // The shorter lags still have terms left; lag K - 1 is already complete. In the example
        // above, q = 0 adds t = 5 .. 19 and q = 14 only t = 5.
        for (std::int32_t q = 0; q < K - 1; ++q)
            for (std::int32_t t = std::max(j, 0); t + lag + q < c; ++t) sum[q] += s[t + lag + q] * s[t];
    }
    for (int q = 0; q < K; ++q) r[lag + q] = sum[q];
}

void autocorrelateContexts(const double* left, const double* right, std::int32_t c, std::int32_t p, double* r)
{
    // Lags 0 .. p inclusive are p + 1 values: p = 22 gives one group of 16, one of 4 and three
    // single lags.
    std::int32_t lag = 0;
    for (; lag + 15 <= p; lag += 16) autocorrelateLags<16>(left, right, c, lag, r);
    for (; lag + 3 <= p; lag += 4) autocorrelateLags<4>(left, right, c, lag, r);
    for (; lag <= p; ++lag) autocorrelateLags<1>(left, right, c, lag, r);
}

} // namespace

void CrackleRepairWorkspace::prepareWindow(std::int32_t context)
{
    if (context <= 0) return;
    const auto c = static_cast<std::size_t>(context);
    if (hannByLength.size() <= c) hannByLength.resize(c + 1);
    hannByLength[c].resize(c);
    computeHannWindow(context, hannByLength[c].data());
}

void CrackleRepairWorkspace::reserve(std::int32_t maxGap, std::int32_t maxOrder, std::int32_t maxContext)
{
    const auto gap = static_cast<std::size_t>(maxGap);
    const auto order = static_cast<std::size_t>(maxOrder);
    const auto context = static_cast<std::size_t>(maxContext);
    autocorrelation.reserve(order + 1);
    window.reserve(context);
    segment.reserve(2 * context);
    coefficients.reserve(order);
    polynomial.reserve(order + 1);
    residual.reserve(gap + order);
    noise.reserve(gap + order + 1);
    rightHandSide.reserve(gap);
    toeplitzColumn.reserve(gap);
    // Levinson-Durbin and the Toeplitz solve both use this scratch, one after the other, hence the
    // larger of the two sizes.
    solverScratchF.reserve(std::max(gap, order + 1));
    solverScratchG.reserve(gap);
}

bool solveCrackleCore(const double* x, std::int32_t gapOffset, std::int32_t gapLength, std::int32_t order,
                      std::int32_t context, double excitation, std::int64_t seed, std::vector<double>& out,
                      CrackleRepairWorkspace& ws)
{
    const std::int32_t n = gapLength;
    const std::int32_t p = order;
    const std::int32_t c = context;
    // c > p also keeps the residual loop's reads, up to p samples either side of the gap, within
    // the context the caller guarantees.
    if (n <= 0 || p <= 0 || c < p + 2) return false;

    // Symmetric Hann of c: the prepared one, else computed in place (the
    // lengths vary with the core, more than the shared window cache holds).
    const double* window = nullptr;
    const auto length = static_cast<std::size_t>(c);
    // Lengths below the table's size that were never prepared hold empty vectors, so the entry's
    // own size is checked too.
    if (length < ws.hannByLength.size() && ws.hannByLength[length].size() == length) {
        window = ws.hannByLength[length].data();
    } else {
        ws.window.resize(length);
        computeHannWindow(c, ws.window.data());
        window = ws.window.data();
    }

    ws.segment.resize(static_cast<std::size_t>(2 * c));
    double* left = ws.segment.data();
    double* right = left + c;
    for (std::int32_t i = 0; i < c; ++i) {
        left[i] = x[gapOffset - c + i] * window[i];
        right[i] = x[gapOffset + n + i] * window[i];
    }
    ws.autocorrelation.assign(static_cast<std::size_t>(p) + 1, 0.0);
    autocorrelateContexts(left, right, c, p, ws.autocorrelation.data());
    double* r = ws.autocorrelation.data();
    // Written as a negation so that NaN fails as well.
    if (!(r[0] > 0.0)) return false;
    r[0] *= 1.00001;
    ws.coefficients.resize(static_cast<std::size_t>(p));
    if (!levinsonDurbin(r, p, ws.coefficients.data(), ws.solverScratchF)) return false;

    // Prediction error energy left by the model, r[0] - sum of coefficient i times r[i], using the
    // raised r[0]. Rounding can push it slightly below zero, which the clamp before the square
    // root absorbs.
    double error = r[0];
    for (std::int32_t i = 1; i <= p; ++i) error -= ws.coefficients[static_cast<std::size_t>(i - 1)] * r[i];
    // Two Hann windows of c hold 0.75 c samples' worth of energy.
    const double sigma = std::sqrt((4.0 / 3.0) / c * std::max(error, 0.0)) * excitation;

    ws.polynomial.resize(static_cast<std::size_t>(p) + 1);
    ws.polynomial[0] = 1.0;
    for (std::int32_t i = 0; i < p; ++i)
        ws.polynomial[static_cast<std::size_t>(i) + 1] = -ws.coefficients[static_cast<std::size_t>(i)];
    const double* a = ws.polynomial.data();

    // One row for each filter output that a gap sample can influence: the last one, n - 1, still
    // reaches row n - 1 + p.
    const std::int32_t rows = n + p;
    ws.residual.resize(static_cast<std::size_t>(rows));
    // Filter output from the known samples alone. With n = 3 and p = 2, row 0 uses positions -1
    // and -2, row 3 only position 3, and row 4 positions 4 and 3.
    for (std::int32_t k = 0; k < rows; ++k) {
        double sum = 0.0;
        for (std::int32_t l = 0; l <= p; ++l) {
            const std::int32_t at = k - l;   // relative to the gap start
            if (at >= 0 && at < n) continue; // the gap reads as 0
            sum += a[l] * x[gapOffset + at];
        }
        ws.residual[static_cast<std::size_t>(k)] = sum;
    }

    ws.noise.resize(static_cast<std::size_t>(rows));
    std::uint64_t state = repairSeed(seed);
    fillGaussianNoise(state, sigma, ws.noise.data(), rows);

    ws.rightHandSide.resize(static_cast<std::size_t>(n));
    // Transposed filter applied to noise minus residual, the right-hand side of the normal
    // equations.
    for (std::int32_t k = 0; k < n; ++k) {
        double sum = 0.0;
        for (std::int32_t l = 0; l <= p; ++l)
            sum +=
                (ws.noise[static_cast<std::size_t>(k + l)] - ws.residual[static_cast<std::size_t>(k + l)]) *
                a[l];
        ws.rightHandSide[static_cast<std::size_t>(k)] = sum;
    }

    // Because the rows cover the filter's whole tail, each matrix entry depends only on the
    // distance between two gap samples, so one column describes it. For a = {1, -0.5, 0.25} the
    // column starts 1.3125, -0.625, 0.25; distances beyond p stay 0.
    ws.toeplitzColumn.assign(static_cast<std::size_t>(n), 0.0);
    for (std::int32_t l = 0; l <= std::min(p, n - 1); ++l) {
        double sum = 0.0;
        for (std::int32_t m = 0; m + l <= p; ++m) sum += a[m] * a[l + m];
        ws.toeplitzColumn[static_cast<std::size_t>(l)] = sum;
    }

    // The early failures return before out is touched, but a failed Toeplitz solve leaves it
    // already resized, so its contents count only when the result is true.
    out.resize(static_cast<std::size_t>(n));
    return solveToeplitz(ws.toeplitzColumn.data(), n, ws.rightHandSide.data(), out.data(), ws.solverScratchF,
                         ws.solverScratchG);
}

} // namespace ktr
