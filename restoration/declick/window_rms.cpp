/*
 * Provides the 512-bit loops behind the inline functions of the header, and the run-time test that
 * selects them. Callers ask wideRoots first and enter these loops only when it returns true.
 * Values are taken eight at a time, with a lane mask covering a last partial group, so no scalar
 * tail is needed. Where the target is not 64-bit x86, the entry points have empty bodies.
 */
#include "restoration/declick/window_rms.h"

#include "dsp/cpu_features.h"

#if defined(__x86_64__) || defined(_M_X64)
#include <immintrin.h>
#endif

namespace ktr::window_rms_detail {

// The processor is queried on the first call only; later calls read the stored answer.
bool wideRoots()
{
    static const bool useAvx512 = cpuHasAvx512();
    return useAvx512;
}

#if defined(__x86_64__) || defined(_M_X64)
namespace {

// The zero-masked forms of max and sqrt: the plain ones start from an
// undefined register, which g++ 12 reports as maybe-uninitialized.
template <bool meanFirst>
__attribute__((KTR_TARGET_AVX512, always_inline)) inline __m512d root8(__m512d s, __m512d length,
                                                                       __m512d offset)
{
    // max_pd(0, v) is (0 > v) ? 0 : v, which is std::max(v, 0.0).
    const __m512d zero = _mm512_setzero_pd();
    // Negative input is raised to 0, so the result is then just the offset. With s = 8, length = 2
    // and offset = 1, either order gives sqrt(4) + 1 = 3.
    const __m512d v = meanFirst ? _mm512_maskz_max_pd(0xFF, zero, _mm512_div_pd(s, length))
                                : _mm512_div_pd(_mm512_maskz_max_pd(0xFF, zero, s), length);
    return _mm512_add_pd(_mm512_maskz_sqrt_pd(0xFF, v), offset);
}

// One bit per remaining value: 3 left gives binary 111. The loops call this only with left above
// 0.
__attribute__((KTR_TARGET_AVX512, always_inline)) inline __mmask8 lanesLeft(std::int32_t left)
{
    return left >= 8 ? __mmask8(0xFF) : static_cast<__mmask8>((1u << left) - 1);
}

template <bool meanFirst>
__attribute__((KTR_TARGET_AVX512, always_inline)) inline void roots8(const double* s, std::int32_t count,
                                                                     double length, double offset, double* out)
{
    const __m512d l = _mm512_set1_pd(length);
    const __m512d o = _mm512_set1_pd(offset);
    for (std::int32_t i = 0; i < count; i += 8) {
        // For count = 11 the second pass has three active lanes. The masked load and store keep
        // the other five from touching memory past the end of s and out.
        const __mmask8 m = lanesLeft(count - i);
        _mm512_mask_storeu_pd(out + i, m, root8<meanFirst>(_mm512_maskz_loadu_pd(m, s + i), l, o));
    }
}

} // namespace

// Compiled for AVX-512 regardless of the flags for the rest of the program, so it must run only
// after wideRoots has returned true.
__attribute__((KTR_TARGET_AVX512)) void rootsOfSumsAvx512(const double* s, std::int32_t count, double length,
                                                           double offset, double* out)
{
    roots8<false>(s, count, length, offset, out);
}

__attribute__((KTR_TARGET_AVX512)) void rootsOfMeansAvx512(const double* s, std::int32_t count, double length,
                                                            double offset, double* out)
{
    roots8<true>(s, count, length, offset, out);
}

__attribute__((KTR_TARGET_AVX512)) void normalizeBySumsAvx512(const double* e, const double* s,
                                                              std::int32_t count, const RootScale& scale,
                                                              float* out)
{
    const __m512d l = _mm512_set1_pd(scale.length);
    const __m512d o = _mm512_set1_pd(scale.offset);
    for (std::int32_t i = 0; i < count; i += 8) {
        const __mmask8 m = lanesLeft(count - i);
        const __m512d reference = root8<false>(_mm512_maskz_loadu_pd(m, s + i), l, o);
        // The quotient is formed in double and rounded to float once. Lanes past count are
        // computed from zeros, and the masked store drops them.
        const __m256 q =
            _mm512_maskz_cvtpd_ps(0xFF, _mm512_div_pd(_mm512_maskz_loadu_pd(m, e + i), reference));
        _mm256_mask_storeu_ps(out + i, m, q);
    }
}
#else
// These bodies let the header's calls link on other targets; they write nothing to out.
void rootsOfSumsAvx512(const double*, std::int32_t, double, double, double*) {}

void rootsOfMeansAvx512(const double*, std::int32_t, double, double, double*) {}

void normalizeBySumsAvx512(const double*, const double*, std::int32_t, const RootScale&, float*) {}
#endif

} // namespace ktr::window_rms_detail
