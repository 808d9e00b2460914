/*
 * Chooses at run time which build of the radix-4 passes does the work, trying AVX-512 first, then
 * AVX, then SSE2, and passes the arguments on unchanged.
 */
#include "dsp/fft_radix4.h"

#include "dsp/cpu_features.h"
#include "dsp/fft_radix4_kernels.h"

namespace ktr {

void fftRadix4Passes(std::complex<double>* x, std::int32_t count, std::int32_t fromSpan,
                     std::int32_t toSpan, const double* table, std::int32_t first, std::int32_t needed)
{
    // The processor is queried on the first call only; C++ initialises a local static once even
    // when several threads arrive together.
    static const bool useAvx512 = cpuHasAvx512();
    static const bool useAvx = fftRadix4AvxAvailable();
    if (useAvx512)
        fftRadix4PassesAvx512(x, count, fromSpan, toSpan, table, first, needed);
    else if (useAvx)
        fftRadix4PassesAvx(x, count, fromSpan, toSpan, table, first, needed);
    else
        fftRadix4PassesSse2(x, count, fromSpan, toSpan, table, first, needed);
}

void fftRadix4PassesRealOutput(std::complex<double>* x, std::int32_t count, std::int32_t fromSpan,
                               std::int32_t toSpan, const double* table)
{
    // The baseline form computes the whole last pass, whose real parts are
    // the same.
    static const bool useAvx512 = cpuHasAvx512();
    // Tested apart from AVX-512, so that a processor without it can still take the AVX form.
    static const bool useAvx = fftRadix4AvxAvailable();
    if (useAvx512)
        fftRadix4PassesAvx512RealOutput(x, count, fromSpan, toSpan, table);
    else if (useAvx)
        fftRadix4PassesAvxRealOutput(x, count, fromSpan, toSpan, table);
    else
        fftRadix4PassesSse2(x, count, fromSpan, toSpan, table);
}

} // namespace ktr
