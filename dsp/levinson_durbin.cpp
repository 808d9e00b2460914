#include "dsp/levinson_durbin.h"

namespace ktr {

bool levinsonDurbin(const double* r, std::int32_t p, double* a, std::vector<double>& scratch)
{
    if (p < 0)
        return false;
    scratch.resize(static_cast<std::size_t>(p) + 1);
    for (std::int32_t j = 0; j < p; ++j)
        a[j] = 0.0;

    double err = r[0];
    std::int32_t i = 0;
    // Written as a positive test so that a NaN error ends the recursion.
    while (err > 0.0) {
        if (i == p)
            return true;
        double sum = 0.0;
        for (std::int32_t j = 0; j < i; ++j)
            sum += a[j] * r[i - j];
        const double k = (r[i + 1] - sum) / err;
        // Every new value is formed from the old ones before any is stored.
        for (std::int32_t j = 0; j < i; ++j)
            scratch[static_cast<std::size_t>(j)] = a[j] - k * a[i - 1 - j];
        for (std::int32_t j = 0; j < i; ++j)
            a[j] = scratch[static_cast<std::size_t>(j)];
        a[i] = k;
        err = err * (1.0 - k * k);
        ++i;
    }
    return false;
}

} // namespace ktr
