#include "restoration/declick/lpc_error_envelope.h"
#include "restoration/declick/scratch_size.h"

#include "dsp/hann_window.h"
#include "dsp/levinson_durbin.h"
#include "dsp/sliding_dot_product.h"

#include <algorithm>
#include <cmath>

namespace ktr {

void LpcEnvelopeWorkspace::reserve(std::int32_t l, std::int32_t p)
{
    const auto span = static_cast<std::size_t>(std::max(l, 1));
    const auto order = static_cast<std::size_t>(std::max(p, 0) + 1);
    window.reserve(span);
    windowed.reserve(span + order);
    this->span.reserve(span + order);
    forward.reserve(span);
    backward.reserve(span);
    autocorrelation.reserve(order);
    coefficients.reserve(order);
    errorFilter.reserve(order);
    solverScratch.reserve(order);
}

void LpcEnvelopeWorkspace::prepareWindow(std::int32_t l)
{
    for (std::int32_t i = 0; i < preparedCount; ++i)
        if (prepared[i].length == l) return;
    if (preparedCount == kPreparedWindowCount) return;
    PreparedWindow& entry = prepared[preparedCount++];
    entry.length = l;
    hannWindow(l, entry.values);
}

const double* LpcEnvelopeWorkspace::hann(std::int32_t l)
{
    for (std::int32_t i = 0; i < preparedCount; ++i)
        if (prepared[i].length == l) return prepared[i].values.data();
    hannWindow(l, window);
    return window.data();
}

void lpcErrorEnvelope(const SampleSource& source, std::int64_t a, std::int32_t n, std::int32_t c,
                      std::int32_t p, double* out, LpcEnvelopeWorkspace& work)
{
    const std::int64_t h = c / 2;
    const std::int64_t s0 = std::max<std::int64_t>(a - h, 0);
    const auto length = static_cast<std::int32_t>(h + a + n - s0);
    const double* hann = work.hann(length);
    // The windowed span with p zeros after it, so that every lag's sum runs
    // over the same k (the added terms are exact zeros).
    growTo(work.windowed, static_cast<std::size_t>(length + p));
    double* w = work.windowed.data();
    for (std::int32_t i = 0; i < length; ++i) w[i] = source.at(s0 + i) * hann[i];
    std::fill(w + length, w + length + p, 0.0);

    const auto order = static_cast<std::size_t>(p + 1);
    growTo(work.autocorrelation, order);
    growTo(work.coefficients, order);
    growTo(work.errorFilter, order);
    double* r = work.autocorrelation.data();
    // r[j] = sum over k of w[k] w[j + k], k increasing, for all lags at once.
    slidingDotProduct(w, length, w, r, p + 1, 1);
    double* e = work.errorFilter.data();
    e[0] = 1.0;
    std::fill(e + 1, e + p + 1, 0.0);
    if (r[0] > 0.0) {
        r[0] = r[0] * 1.000001;
        double* coefficients = work.coefficients.data();
        if (!levinsonDurbin(r, p, coefficients, work.solverScratch))
            std::fill(coefficients, coefficients + p, 0.0);
        for (std::int32_t j = 1; j <= p; ++j) e[j] = -coefficients[j - 1];
    }

    // Both errors as sums over j increasing: the backward one runs over the
    // span [a, a + n + p), the forward one over the span [a - p, a + n)
    // copied in reverse, both with the filter taps in their own order.
    const auto span = static_cast<std::size_t>(n + p);
    growTo(work.span, span);
    growTo(work.forward, static_cast<std::size_t>(n));
    growTo(work.backward, static_cast<std::size_t>(n));
    double* x = work.span.data();
    for (std::size_t i = 0; i < span; ++i) x[i] = source.at(a + static_cast<std::int64_t>(i));
    slidingDotProduct(e, p + 1, x, work.backward.data(), n, 1);
    for (std::size_t i = 0; i < span; ++i) x[i] = source.at(a + n - 1 - static_cast<std::int64_t>(i));
    slidingDotProduct(e, p + 1, x, work.forward.data(), n, 1);
    const double* forward = work.forward.data();
    const double* backward = work.backward.data();
    for (std::int32_t k = 0; k < n; ++k) out[k] = std::sqrt(std::abs(forward[n - 1 - k] * backward[k]));
}

} // namespace ktr
