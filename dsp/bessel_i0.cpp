/*
 * Sums the series with a running term, so no factorial is formed.
 */
#include "dsp/bessel_i0.h"

namespace ktr {

double besselI0(double x)
{
    constexpr int kMaxTerms = 199;
    const double y = x * x / 4.0;
    double sum = 1.0;
    double term = 1.0;
    for (int k = 1; k <= kMaxTerms; ++k) {
        // For x = 2, y is 1 and the terms run 1, 1/4, 1/36.
        term = term * y / (static_cast<double>(k) * static_cast<double>(k));
        sum += term;
        if (term < 1e-17 * sum)
            break;
    }
    return sum;
}

} // namespace ktr
