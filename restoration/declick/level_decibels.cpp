#include "restoration/declick/level_decibels.h"

#include "dsp/cpu_features.h"

#include <array>

#if defined(__x86_64__) || defined(_M_X64)
#include <immintrin.h>
#endif

namespace ktr::level_decibels_detail {

namespace {

template <std::size_t kSize>
std::array<LogEntry, kSize> makeLogTable()
{
    std::array<LogEntry, kSize> table{};
    for (std::size_t k = 0; k < table.size(); ++k) {
        const double centre = 1.0 + (static_cast<double>(k) + 0.5) / static_cast<double>(table.size());
        table[k].inverse = 1.0 / centre;
        table[k].log = -std::log(table[k].inverse);
    }
    return table;
}

} // namespace

// Filled when the module loads, never on a processing thread.
const std::array<LogEntry, 1 << kTableBits> kLogTable = makeLogTable<1 << kTableBits>();
const std::array<LogEntry, 1 << kWideTableBits> kWideLogTable = makeLogTable<1 << kWideTableBits>();

bool wideLevels()
{
    static const bool useAvx512 = cpuHasAvx512();
    return useAvx512;
}

#if defined(__x86_64__) || defined(_M_X64)
KTR_AVX512_INTRINSICS_BEGIN

namespace {

__attribute__((KTR_TARGET_AVX512, always_inline)) inline __m512d all(double c)
{
    return _mm512_set1_pd(c);
}

} // namespace

// Eight values at once. The table's 16 entries sit in four registers, read
// by lane permutes in place of gathers; with |r| < 1/32 the series runs to
// r^8, which leaves an error below 2^-48 (3e-14 dB). The values
// whose float is not settled are only marked in the vector pass and computed
// by the library after it, so that no 512-bit value lives across a call.
__attribute__((KTR_TARGET_AVX512)) void levelDecibelsOfRunAvx512(const double* v, std::int32_t count,
                                                                 float* out)
{
    static_assert((1 << kWideTableBits) == 16);
    // Entries 0-7 and 8-15 of each column: the index's low three bits pick a
    // lane, its fourth bit the register.
    const LogEntry* t = kWideLogTable.data();
    const __m512d inverseLow = _mm512_set_pd(t[7].inverse, t[6].inverse, t[5].inverse, t[4].inverse,
                                             t[3].inverse, t[2].inverse, t[1].inverse, t[0].inverse);
    const __m512d inverseHigh = _mm512_set_pd(t[15].inverse, t[14].inverse, t[13].inverse, t[12].inverse,
                                              t[11].inverse, t[10].inverse, t[9].inverse, t[8].inverse);
    const __m512d logLow =
        _mm512_set_pd(t[7].log, t[6].log, t[5].log, t[4].log, t[3].log, t[2].log, t[1].log, t[0].log);
    const __m512d logHigh = _mm512_set_pd(t[15].log, t[14].log, t[13].log, t[12].log, t[11].log, t[10].log,
                                          t[9].log, t[8].log);
    const __m512d lowest = _mm512_set1_pd(0x1p-1000);
    const __m512d highest = _mm512_set1_pd(0x1p1000);
    const __m512i mantissaMask = _mm512_set1_epi64(0x000FFFFFFFFFFFFFll);
    const __m512i one = _mm512_set1_epi64(0x3FF0000000000000ll);
    // 2^52 + e as a double is exact for the biased exponent e < 2^11.
    const __m512i twoTo52Bits = _mm512_set1_epi64(0x4330000000000000ll);
    const __m512d twoTo52 = _mm512_set1_pd(0x1p52);
    const __m512d bias = _mm512_set1_pd(1023.0);
    std::uint8_t pending[kWideRun / 8];
    std::int32_t groups = 0;
    for (std::int32_t i = 0; i < count; i += 8, ++groups) {
        const __mmask8 lanes =
            count - i >= 8 ? __mmask8(0xFF) : static_cast<__mmask8>((1u << (count - i)) - 1);
        const __m512d x = _mm512_maskz_loadu_pd(lanes, v + i);
        const __mmask8 inRange =
            _mm512_cmp_pd_mask(x, lowest, _CMP_GE_OS) & _mm512_cmp_pd_mask(x, highest, _CMP_LE_OS);
        const __m512i bits = _mm512_castpd_si512(x);
        const __m512d exponent = _mm512_sub_pd(
            _mm512_sub_pd(_mm512_castsi512_pd(_mm512_or_si512(_mm512_srli_epi64(bits, 52), twoTo52Bits)),
                          twoTo52),
            bias);
        // The permutes read only the index's low four bits.
        const __m512i index = _mm512_srli_epi64(bits, 52 - kWideTableBits);
        const __m512d inverse = _mm512_permutex2var_pd(inverseLow, index, inverseHigh);
        const __m512d log = _mm512_permutex2var_pd(logLow, index, logHigh);
        const __m512d mantissa =
            _mm512_castsi512_pd(_mm512_or_si512(_mm512_and_si512(bits, mantissaMask), one));
        const __m512d r = _mm512_sub_pd(_mm512_mul_pd(mantissa, inverse), all(1.0));
        __m512d series = _mm512_add_pd(all(1.0 / 7.0), _mm512_mul_pd(r, all(-0.125)));
        series = _mm512_add_pd(all(-1.0 / 6.0), _mm512_mul_pd(r, series));
        series = _mm512_add_pd(all(0.2), _mm512_mul_pd(r, series));
        series = _mm512_add_pd(all(-0.25), _mm512_mul_pd(r, series));
        series = _mm512_add_pd(all(1.0 / 3.0), _mm512_mul_pd(r, series));
        series = _mm512_add_pd(all(-0.5), _mm512_mul_pd(r, series));
        series = _mm512_add_pd(all(1.0), _mm512_mul_pd(r, series));
        series = _mm512_mul_pd(r, series);
        const __m512d ln =
            _mm512_add_pd(_mm512_add_pd(_mm512_mul_pd(exponent, all(0.69314718055994530942)), log), series);
        const __m512d decibels = _mm512_mul_pd(ln, all(8.6858896380650365530));
        const __m256 low = _mm512_cvtpd_ps(_mm512_sub_pd(decibels, all(kMargin)));
        const __m256 high = _mm512_cvtpd_ps(_mm512_add_pd(decibels, all(kMargin)));
        const __mmask8 settled = inRange & _mm256_cmp_ps_mask(low, high, _CMP_EQ_OQ);
        _mm256_mask_storeu_ps(out + i, settled, low);
        pending[groups] = static_cast<std::uint8_t>(lanes & ~settled);
    }
    for (std::int32_t g = 0; g < groups; ++g)
        for (unsigned left = pending[g]; left != 0; left &= left - 1) {
            const std::int32_t i = 8 * g + __builtin_ctz(left);
            out[i] = exactDecibels(v[i]);
        }
}

KTR_AVX512_INTRINSICS_END
#else
void levelDecibelsOfRunAvx512(const double*, std::int32_t, float*) {}
#endif

} // namespace ktr::level_decibels_detail
