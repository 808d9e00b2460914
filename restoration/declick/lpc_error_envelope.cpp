#include "restoration/declick/lpc_error_envelope.h"

#include "dsp/hann_window.h"
#include "dsp/levinson_durbin.h"

#include <algorithm>
#include <cmath>

namespace ktr {

void LpcEnvelopeWorkspace::reserve(std::int32_t l, std::int32_t p)
{
    const auto span = static_cast<std::size_t>(std::max(l, 1));
    const auto order = static_cast<std::size_t>(std::max(p, 0) + 1);
    window.reserve(span);
    windowed.reserve(span);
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
    work.windowed.resize(static_cast<std::size_t>(length));
    double* w = work.windowed.data();
    for (std::int32_t i = 0; i < length; ++i) w[i] = source.at(s0 + i) * hann[i];

    const auto order = static_cast<std::size_t>(p + 1);
    work.autocorrelation.resize(order);
    work.coefficients.resize(order);
    work.errorFilter.resize(order);
    double* r = work.autocorrelation.data();
    for (std::int32_t j = 0; j <= p; ++j) {
        double sum = 0.0;
        for (std::int32_t k = 0; k + j < length; ++k) sum += w[j + k] * w[k];
        r[j] = sum;
    }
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

    for (std::int32_t k = 0; k < n; ++k) {
        const std::int64_t x = a + k;
        double forward = 0.0;
        double backward = 0.0;
        for (std::int32_t j = 0; j <= p; ++j) forward += e[j] * source.at(x - j);
        for (std::int32_t j = 0; j <= p; ++j) backward += e[j] * source.at(x + j);
        out[k] = std::sqrt(std::abs(forward * backward));
    }
}

} // namespace ktr
