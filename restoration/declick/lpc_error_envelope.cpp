#include "restoration/declick/lpc_error_envelope.h"
#include "restoration/declick/scratch_size.h"

#include "dsp/cpu_features.h"
#include "dsp/hann_window.h"
#include "dsp/levinson_durbin.h"
#include "dsp/sliding_dot_product.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) || defined(_M_X64)
#include "dsp/reversed_lanes_avx512.h"

#include <immintrin.h>
#endif

namespace ktr {

namespace {

// The storage of source positions [x, x + count) where they are not negative
// and do not wrap, else nullptr.
const double* stretch(const SampleSource& source, std::int64_t x, std::int64_t count)
{
    if (x < 0)
        return nullptr;
    if (source.mask == -1)
        return source.data + x;
    const std::int64_t at = x & source.mask;
    return at + count <= source.mask + 1 ? source.data + at : nullptr;
}

#if defined(__x86_64__) || defined(_M_X64)
// out[k] = sqrt(|forward[n - 1 - k] backward[k]|) for the whole eights of
// k, eight at a time (the roots are where the time goes); returns how many.
__attribute__((KTR_TARGET_AVX512)) std::int32_t
envelopeRootsAvx512(const double* forward, const double* backward, std::int32_t n, double* out)
{
    const __m512d magnitude = _mm512_castsi512_pd(_mm512_set1_epi64(0x7FFFFFFFFFFFFFFFll));
    std::int32_t k = 0;
    for (; k + 8 <= n; k += 8) {
        const __m512d product =
            _mm512_mul_pd(avx512::reversedAt(forward + n - 8 - k), _mm512_loadu_pd(backward + k));
        _mm512_storeu_pd(out + k, _mm512_maskz_sqrt_pd(0xFF, _mm512_and_pd(product, magnitude)));
    }
    return k;
}
#endif

} // namespace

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
    if (const double* in = stretch(source, s0, length)) {
        for (std::int32_t i = 0; i < length; ++i) w[i] = in[i] * hann[i];
    } else {
        for (std::int32_t i = 0; i < length; ++i) w[i] = source.at(s0 + i) * hann[i];
    }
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
    const auto spanLength = static_cast<std::int64_t>(span);
    if (const double* in = stretch(source, a, spanLength))
        std::copy(in, in + spanLength, x);
    else
        for (std::size_t i = 0; i < span; ++i) x[i] = source.at(a + static_cast<std::int64_t>(i));
    slidingDotProduct(e, p + 1, x, work.backward.data(), n, 1);
    if (const double* in = stretch(source, a + n - spanLength, spanLength))
        std::reverse_copy(in, in + spanLength, x);
    else
        for (std::size_t i = 0; i < span; ++i) x[i] = source.at(a + n - 1 - static_cast<std::int64_t>(i));
    slidingDotProduct(e, p + 1, x, work.forward.data(), n, 1);
    const double* forward = work.forward.data();
    const double* backward = work.backward.data();
    std::int32_t k = 0;
#if defined(__x86_64__) || defined(_M_X64)
    static const bool wide = cpuHasAvx512();
    if (wide) k = envelopeRootsAvx512(forward, backward, n, out);
#endif
#if defined(__SSE2__)
    // Two at a time: the same correctly rounded products and roots.
    const __m128d magnitude = _mm_castsi128_pd(_mm_set1_epi64x(0x7FFFFFFFFFFFFFFFll));
    for (; k + 2 <= n; k += 2) {
        const __m128d f = _mm_loadu_pd(forward + n - 2 - k);
        const __m128d product = _mm_mul_pd(_mm_shuffle_pd(f, f, 1), _mm_loadu_pd(backward + k));
        _mm_storeu_pd(out + k, _mm_sqrt_pd(_mm_and_pd(product, magnitude)));
    }
#endif
    for (; k < n; ++k) out[k] = std::sqrt(std::abs(forward[n - 1 - k] * backward[k]));
}

} // namespace ktr
