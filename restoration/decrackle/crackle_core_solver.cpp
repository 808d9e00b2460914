#include "restoration/decrackle/crackle_core_solver.h"

#include "dsp/hann_window.h"
#include "dsp/levinson_durbin.h"
#include "dsp/toeplitz_solver.h"
#include "restoration/seeded_noise.h"

#include <algorithm>
#include <cmath>

namespace ktr {

namespace {

// r[lag] = sum over the left context, then over the right one, of
// s[j + lag] s[j], j ascending. Four lags run side by side (their sums are
// independent), each in that same order of terms.
void autocorrelateContexts(const double* left, const double* right, std::int32_t c, std::int32_t p, double* r)
{
    std::int32_t lag = 0;
    for (; lag + 3 <= p; lag += 4) {
        double sum[4] = {0.0, 0.0, 0.0, 0.0};
        for (const double* s : {left, right}) {
            const std::int32_t common = c - lag - 3; // j + lag + 3 < c
            std::int32_t j = 0;
            for (; j < common; ++j) {
                sum[0] += s[j + lag] * s[j];
                sum[1] += s[j + lag + 1] * s[j];
                sum[2] += s[j + lag + 2] * s[j];
                sum[3] += s[j + lag + 3] * s[j];
            }
            for (std::int32_t q = 0; q < 3; ++q)
                for (std::int32_t t = std::max(j, 0); t + lag + q < c; ++t) sum[q] += s[t + lag + q] * s[t];
        }
        for (std::int32_t q = 0; q < 4; ++q) r[lag + q] = sum[q];
    }
    for (; lag <= p; ++lag) {
        double sum = 0.0;
        for (const double* s : {left, right})
            for (std::int32_t j = 0; j + lag < c; ++j) sum += s[j + lag] * s[j];
        r[lag] = sum;
    }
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
    if (n <= 0 || p <= 0 || c < p + 2) return false;

    // Symmetric Hann of c: the prepared one, else computed in place (the
    // lengths vary with the core, more than the shared window cache holds).
    const double* window = nullptr;
    const auto length = static_cast<std::size_t>(c);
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
    if (!(r[0] > 0.0)) return false;
    r[0] *= 1.00001;
    ws.coefficients.resize(static_cast<std::size_t>(p));
    if (!levinsonDurbin(r, p, ws.coefficients.data(), ws.solverScratchF)) return false;

    double error = r[0];
    for (std::int32_t i = 1; i <= p; ++i) error -= ws.coefficients[static_cast<std::size_t>(i - 1)] * r[i];
    // Two Hann windows of c hold 0.75 c samples' worth of energy.
    const double sigma = std::sqrt((4.0 / 3.0) / c * std::max(error, 0.0)) * excitation;

    ws.polynomial.resize(static_cast<std::size_t>(p) + 1);
    ws.polynomial[0] = 1.0;
    for (std::int32_t i = 0; i < p; ++i)
        ws.polynomial[static_cast<std::size_t>(i) + 1] = -ws.coefficients[static_cast<std::size_t>(i)];
    const double* a = ws.polynomial.data();

    const std::int32_t rows = n + p;
    ws.residual.resize(static_cast<std::size_t>(rows));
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
    for (std::int32_t k = 0; k < n; ++k) {
        double sum = 0.0;
        for (std::int32_t l = 0; l <= p; ++l)
            sum +=
                (ws.noise[static_cast<std::size_t>(k + l)] - ws.residual[static_cast<std::size_t>(k + l)]) *
                a[l];
        ws.rightHandSide[static_cast<std::size_t>(k)] = sum;
    }

    ws.toeplitzColumn.assign(static_cast<std::size_t>(n), 0.0);
    for (std::int32_t l = 0; l <= std::min(p, n - 1); ++l) {
        double sum = 0.0;
        for (std::int32_t m = 0; m + l <= p; ++m) sum += a[m] * a[l + m];
        ws.toeplitzColumn[static_cast<std::size_t>(l)] = sum;
    }

    out.resize(static_cast<std::size_t>(n));
    return solveToeplitz(ws.toeplitzColumn.data(), n, ws.rightHandSide.data(), out.data(), ws.solverScratchF,
                         ws.solverScratchG);
}

} // namespace ktr
