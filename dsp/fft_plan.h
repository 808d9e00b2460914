#pragma once
// FftPlan: in-place complex FFT of doubles for one power-of-two size.
//
//   FftPlan plan;          empty (size 0) until the first init
//   plan.init (n)          builds every table for length n (a power of two);
//                          does nothing when n is already the size. This is
//                          the only call that allocates.
//   plan.execute (data, inverse)
//                          transforms data[0 .. size - 1] in place (data a
//                          vector or a pointer; transforms run fastest on
//                          an AlignedVector):
//                            forward  X[k] = sum x[n] exp(-2 pi i n k / N)
//                            inverse  x[n] = sum X[k] exp(+2 pi i n k / N)
//                          Neither direction scales: forward then inverse
//                          returns N times the input. data must hold at least
//                          size values. Allocates nothing.
//   plan.runButterflies (x, inverse)
//                          the butterfly passes alone, on data that are
//                          already in bit-reversed order.
//   plan.executeFor (data, inverse, first, needed)
//   plan.runButterfliesFor (x, inverse, first, needed)
//                          the same for a caller that reads only the outputs
//                          first .. first + needed - 1 (0 <= first < size;
//                          cyclic, so the run may wrap past size - 1): those
//                          get the whole transform's bits, the other
//                          outputs hold arbitrary values. The passes skip the
//                          butterflies no wanted output depends on, which
//                          pays off when needed is well below size / 4.
//   plan.runButterfliesAfterPairs (x, inverse)
//                          odd log2Size only: the passes after the first, on
//                          bit-reversed data whose pairs (2j, 2j + 1) the
//                          caller has already combined into (a + b, a - b)
//                          (real and imaginary parts on their own), as the
//                          first pass would. Same bits as runButterflies.
//   plan.runButterfliesAfterPairsFor (x, inverse, first, needed)
//                          the same for a caller that reads only the outputs
//                          first .. first + needed - 1 (see runButterfliesFor).
//   plan.executeRealOutput (data, inverse)
//   plan.runButterfliesRealOutput (x, inverse)
//   plan.runButterfliesAfterPairsRealOutput (x, inverse)
//                          execute, runButterflies and runButterfliesAfterPairs
//                          for a caller that reads only the real parts of the
//                          outputs (an inverse transform of a real signal's
//                          spectrum): those get the whole transform's bits,
//                          the imaginary parts hold arbitrary values. The
//                          last pass then skips the imaginary parts.
//   plan.reversal          plain mode only (size below 8192): reversal[i] is
//                          the bit reversal of i. A caller that writes its
//                          input straight to x[reversal[i]] and then calls
//                          runButterflies gets execute's bits without the
//                          permutation pass.
//
// Sizes below 8192 permute with a list of swap pairs; from 8192 on the
// permutation runs through 16 x 16 tiles into `scratch` (cache friendly).
// Transforms longer than 1024 points run their early passes block by block
// on 1024-point blocks. A stage that needs several sizes keeps one plan per
// size. A plan is moved, never copied; a moved-from plan is empty again.
//
// The data members are public for inspection; only init writes them.

#include "dsp/aligned_vector.h"

#include <complex>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace ktr {

class FftPlan {
public:
    FftPlan() = default;
    FftPlan(FftPlan&& other) noexcept;
    FftPlan& operator=(FftPlan&& other) noexcept;
    FftPlan(const FftPlan&) = delete;
    FftPlan& operator=(const FftPlan&) = delete;
    ~FftPlan() = default;

    void init(std::int32_t n);
    void execute(std::complex<double>* x, bool inverse);
    template <typename Allocator>
    void execute(std::vector<std::complex<double>, Allocator>& data, bool inverse)
    {
        execute(data.data(), inverse);
    }
    void runButterflies(std::complex<double>* x, bool inverse) const;
    void executeRealOutput(std::complex<double>* x, bool inverse);
    template <typename Allocator>
    void executeRealOutput(std::vector<std::complex<double>, Allocator>& data, bool inverse)
    {
        executeRealOutput(data.data(), inverse);
    }
    void runButterfliesRealOutput(std::complex<double>* x, bool inverse) const;
    void executeFor(std::complex<double>* x, bool inverse, std::int32_t first, std::int32_t needed);
    template <typename Allocator>
    void executeFor(std::vector<std::complex<double>, Allocator>& data, bool inverse, std::int32_t first,
                    std::int32_t needed)
    {
        executeFor(data.data(), inverse, first, needed);
    }
    void runButterfliesFor(std::complex<double>* x, bool inverse, std::int32_t first, std::int32_t needed) const;
    void runButterfliesAfterPairs(std::complex<double>* x, bool inverse) const;
    void runButterfliesAfterPairsFor(std::complex<double>* x, bool inverse, std::int32_t first,
                                     std::int32_t needed) const;
    void runButterfliesAfterPairsRealOutput(std::complex<double>* x, bool inverse) const;

    std::int32_t size = 0;
    std::int32_t log2Size = 0;
    // 4 in tiled mode (size >= 8192), else 0.
    std::int32_t blockBits = 0;
    // Tiled mode only: 4-bit reversals of 0..15, and reversals of the middle
    // log2Size - 8 bits.
    std::vector<std::int32_t> blockReversal;
    std::vector<std::int32_t> middleReversal;
    // Tiled mode only: the permutation target, size values.
    AlignedVector<std::complex<double>> scratch;
    // Interleaved (re, im): twiddleLead unused doubles, then max(size - 1, 1)
    // complex values each. A pass's rows begin at complex index q - 1, 2q - 1
    // and 3q - 1 past the lead, which puts them on 64-byte boundaries for
    // every q >= 4: the 512-bit passes' twiddle loads stay in one line.
    static constexpr std::size_t twiddleLead = 2;
    AlignedVector<double> forwardTwiddles;
    AlignedVector<double> inverseTwiddles;
    // Plain mode only: flat (j, r) pairs with r = bit reversal of j and j < r.
    std::vector<std::int32_t> swapPairs;
    // Plain mode only: the bit reversal of every index, size values.
    std::vector<std::int32_t> reversal;

private:
    void permuteTiled(std::complex<double>* data);
    // x in bit-reversed order, in place (plain mode) or in scratch (tiled
    // mode); returns where the butterflies run.
    std::complex<double>* permuted(std::complex<double>* x);
    void runButterfliesFrom(std::complex<double>* x, bool inverse, std::int32_t first, std::int32_t needed,
                            bool realOutput) const;
    void runPassesFrom(std::complex<double>* x, bool inverse, std::int32_t span, std::int32_t first,
                       std::int32_t needed, bool realOutput = false) const;
};

} // namespace ktr
