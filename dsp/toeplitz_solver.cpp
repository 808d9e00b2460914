#include "dsp/toeplitz_solver.h"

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

// One step of the forward vector: f (solving T_i f = e_1) grows from length i
// to i + 1. e is the overhang sum t[i - j] f[j]; the caller has checked
// e^2 < 1.
void extendForwardVector(std::int32_t i, double e, double* f, double* g)
{
    const double denominator = 1.0 - e * e;
    g[0] = f[0] / denominator;
    for (std::int32_t k = 1; k < i; ++k)
        g[k] = (f[k] - e * f[i - k]) / denominator;
    g[i] = e * f[0] / (e * e - 1.0);
    for (std::int32_t k = 0; k <= i; ++k)
        f[k] = g[k];
}

// The same step with the grown vector left in g (f unchanged).
void extendForwardVectorInto(std::int32_t i, double e, const double* f, double* g)
{
    const double denominator = 1.0 - e * e;
    g[0] = f[0] / denominator;
    for (std::int32_t k = 1; k < i; ++k)
        g[k] = (f[k] - e * f[i - k]) / denominator;
    g[i] = e * f[0] / (e * e - 1.0);
}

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
        for (std::int32_t k = firstTap; k <= i; ++k) {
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
