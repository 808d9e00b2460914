#pragma once
// Instruction-set variants of fftRadix4Passes (same arguments). Each computes
// every butterfly with the same IEEE operations in the same order as
// fftRadix4Butterfly, so all variants give identical bits; fftRadix4Passes
// picks the widest one the processor supports, once. With first and needed
// they compute only the butterflies that the outputs first .. first + needed
// - 1 (cyclic) of each final transform depend on, as fftRadix4Passes says.
//
//   fftRadix4PassesSse2   the x86-64 baseline (plain C++ elsewhere)
//   fftRadix4PassesAvx    two butterflies per instruction (in the first pass
//                         of an even-sized transform those of two groups);
//                         call it only when fftRadix4AvxAvailable() is true
//   fftRadix4PassesAvx512 four butterflies per instruction (those of four
//                         groups in the first pass of an even-sized
//                         transform, of two in the pass of q = 2 of an odd-
//                         sized one); call it only when cpuHasAvx512() is true

#include <complex>
#include <cstdint>
#include <limits>

namespace ktr {

void fftRadix4PassesSse2(std::complex<double>* x, std::int32_t count, std::int32_t fromSpan,
                         std::int32_t toSpan, const double* table, std::int32_t first = 0,
                         std::int32_t needed = std::numeric_limits<std::int32_t>::max());

bool fftRadix4AvxAvailable();

void fftRadix4PassesAvx(std::complex<double>* x, std::int32_t count, std::int32_t fromSpan,
                        std::int32_t toSpan, const double* table, std::int32_t first = 0,
                        std::int32_t needed = std::numeric_limits<std::int32_t>::max());

void fftRadix4PassesAvx512(std::complex<double>* x, std::int32_t count, std::int32_t fromSpan,
                           std::int32_t toSpan, const double* table, std::int32_t first = 0,
                           std::int32_t needed = std::numeric_limits<std::int32_t>::max());

// fftRadix4PassesAvx and fftRadix4PassesAvx512 over whole groups for a
// caller that reads only the real parts of the last pass's outputs: those
// get their bits, the imaginary parts hold arbitrary values. Call them only
// when fftRadix4AvxAvailable() and cpuHasAvx512() are true.
void fftRadix4PassesAvxRealOutput(std::complex<double>* x, std::int32_t count, std::int32_t fromSpan,
                                  std::int32_t toSpan, const double* table);

void fftRadix4PassesAvx512RealOutput(std::complex<double>* x, std::int32_t count, std::int32_t fromSpan,
                                     std::int32_t toSpan, const double* table);

} // namespace ktr
