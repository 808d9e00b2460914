/*
 * Computes a power-of-two complex FFT in two steps: the input is put into bit-reversed order, then
 * butterfly passes combine short transforms into longer ones. init fills the size, permutation and
 * twiddle tables that every later step reads, so it has to run first. The execute functions do
 * both steps, the runButterflies functions only the second, and all of them end in runPassesFrom,
 * which hands the work to the radix-4 kernels. Large sizes permute into the plan's own scratch and
 * copy back, so the execute functions modify the plan, while the butterfly functions are const.
 */
#include "dsp/fft_plan.h"

#include "dsp/fft_radix4.h"
#include "dsp/power_of_two.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

#if defined(__x86_64__) || defined(_M_X64)
#include <emmintrin.h>
#define KTR_FFT_SSE2 1
#endif

namespace ktr {

namespace {

constexpr std::int32_t kTiledLog2Size = 13; // tiled permutation from 8192 points on
constexpr std::int32_t kTileBits = 4;
constexpr std::int32_t kTileSide = 1 << kTileBits;
constexpr std::int32_t kBlockSize = 1024; // cache block of the early passes

// Moves the low bits of value one at a time into result, lowest first. For value 3 and bits 4
// result goes 1, 3, 6, 12, so 0011 becomes 1100. With bits 0 it returns 0, which gives a one-point
// plan its single entry.
std::int32_t reverseBits(std::int32_t value, std::int32_t bits)
{
    std::int32_t result = 0;
    for (std::int32_t b = 0; b < bits; ++b) {
        result = (result << 1) | (value & 1);
        value >>= 1;
    }
    return result;
}

} // namespace

// Zeroing the source's size matters as much as taking its tables: init returns early when the size
// matches, so a source that kept its size would never rebuild the tables it gave away.
FftPlan::FftPlan(FftPlan&& other) noexcept
    : size(std::exchange(other.size, 0)),
      log2Size(std::exchange(other.log2Size, 0)),
      blockBits(std::exchange(other.blockBits, 0)),
      blockReversal(std::move(other.blockReversal)),
      middleReversal(std::move(other.middleReversal)),
      scratch(std::move(other.scratch)),
      forwardTwiddles(std::move(other.forwardTwiddles)),
      inverseTwiddles(std::move(other.inverseTwiddles)),
      swapPairs(std::move(other.swapPairs)),
      reversal(std::move(other.reversal))
{
    other.blockReversal.clear();
    other.middleReversal.clear();
    other.scratch.clear();
    other.forwardTwiddles.clear();
    other.inverseTwiddles.clear();
    other.swapPairs.clear();
    other.reversal.clear();
}

FftPlan& FftPlan::operator=(FftPlan&& other) noexcept
{
    if (this != &other) {
        // The temporary empties other, and after the swaps it holds this plan's former tables,
        // which are freed at the end of the block.
        FftPlan moved(std::move(other));
        std::swap(size, moved.size);
        std::swap(log2Size, moved.log2Size);
        std::swap(blockBits, moved.blockBits);
        blockReversal.swap(moved.blockReversal);
        middleReversal.swap(moved.middleReversal);
        scratch.swap(moved.scratch);
        forwardTwiddles.swap(moved.forwardTwiddles);
        inverseTwiddles.swap(moved.inverseTwiddles);
        swapPairs.swap(moved.swapPairs);
        reversal.swap(moved.reversal);
    }
    return *this;
}

void FftPlan::init(std::int32_t n)
{
    if (n == size)
        return;
    size = n;
    log2Size = ceilLog2(n);
    blockBits = 0;

    if (log2Size >= kTiledLog2Size) {
        blockBits = kTileBits;
        // resize may also shrink: the copies back to the caller run to scratch.end(), so its
        // length has to equal the size exactly.
        scratch.resize(static_cast<std::size_t>(n));
        blockReversal.resize(kTileSide);
        for (std::int32_t j = 0; j < kTileSide; ++j)
            blockReversal[static_cast<std::size_t>(j)] = reverseBits(j, kTileBits);
        // What is left between the 4 top and 4 low bits: 5 bits and 32 entries for 8192 points.
        const std::int32_t middleBits = log2Size - 2 * kTileBits;
        middleReversal.resize(std::size_t{1} << middleBits);
        for (std::int32_t j = 0; j < (1 << middleBits); ++j)
            middleReversal[static_cast<std::size_t>(j)] = reverseBits(j, middleBits);
    }

    swapPairs.clear();
    reversal.clear();
    if (blockBits == 0) {
        reversal.resize(static_cast<std::size_t>(n));
        for (std::int32_t j = 0; j < n; ++j) {
            const std::int32_t r = reverseBits(j, log2Size);
            reversal[static_cast<std::size_t>(j)] = r;
            // Each pair is listed once, since a second swap would undo the first; indices that are
            // their own reversal need none. Size 8 gives (1, 4) and (3, 6).
            if (j < r) {
                swapPairs.push_back(j);
                swapPairs.push_back(r);
            }
        }
    }

    const std::size_t values = static_cast<std::size_t>(std::max(n - 1, 1));
    forwardTwiddles.assign(twiddleLead + 2 * values, 0.0);
    inverseTwiddles.assign(twiddleLead + 2 * values, 0.0);
    // d is 64-bit because the doubling that ends the loop would overflow 32 bits for n = 2^30.
    for (std::int64_t d = 2; d <= n; d *= 2) {
        for (std::int64_t k = 0; k < d / 2; ++k) {
            const double angle =
                -2.0 * std::numbers::pi * static_cast<double>(k) / static_cast<double>(d);
            // The stages before d take 1 + 2 + ... + d/4 = d/2 - 1 complex values, so the rows lie
            // end to end. For d = 8, k = 1 that is complex index 4, or double 10 after the lead.
            const std::size_t at = twiddleLead + static_cast<std::size_t>(2 * (d / 2 - 1 + k));
            const double re = std::cos(angle);
            const double im = std::sin(angle);
            forwardTwiddles[at] = re;
            forwardTwiddles[at + 1] = im;
            inverseTwiddles[at] = re;
            inverseTwiddles[at + 1] = -im;
        }
    }
}

void FftPlan::permuteTiled(std::complex<double>* data)
{
    // An index splits into top bits t, middle bits m and low bits l; its
    // reversal is (rev l, rev m, rev t). Each tile gathers the 16 x 16 values
    // of one middle value, so both reads and writes stay in short runs.
    const std::int32_t topShift = log2Size - kTileBits;
    const std::int32_t middleCount = static_cast<std::int32_t>(middleReversal.size());
    std::complex<double> tile[kTileSide][kTileSide];
    for (std::int32_t m = 0; m < middleCount; ++m) {
        for (std::int32_t t = 0; t < kTileSide; ++t) {
            const std::complex<double>* row = data + ((t << topShift) | (m << kTileBits));
            for (std::int32_t l = 0; l < kTileSide; ++l)
                tile[t][l] = row[l];
        }
        // For 8192 points, index 530 has t = 1, m = 1, l = 2; it goes to (4 << 9) | (16 << 4) | 8
        // = 2312.
        const std::int32_t middle = middleReversal[static_cast<std::size_t>(m)] << kTileBits;
        for (std::int32_t l = 0; l < kTileSide; ++l) {
            std::complex<double>* column =
                scratch.data() + ((blockReversal[static_cast<std::size_t>(l)] << topShift) | middle);
            for (std::int32_t t = 0; t < kTileSide; ++t)
                column[blockReversal[static_cast<std::size_t>(t)]] = tile[t][l];
        }
    }
}

void FftPlan::execute(std::complex<double>* x, bool inverse)
{
    executeFor(x, inverse, 0, size);
}

std::complex<double>* FftPlan::permuted(std::complex<double>* x)
{
    if (blockBits != 0) {
        permuteTiled(x);
        return scratch.data();
    }
    const std::int32_t* pair = swapPairs.data();
    const std::int32_t* end = pair + swapPairs.size();
    // The pairs share no index, so the order of the swaps does not matter.
    for (; pair != end; pair += 2)
        std::swap(x[pair[0]], x[pair[1]]);
    return x;
}

void FftPlan::executeFor(std::complex<double>* x, bool inverse, std::int32_t first, std::int32_t needed)
{
    if (size <= 0)
        return;
    std::complex<double>* y = permuted(x);
    runButterfliesFor(y, inverse, first, needed);
    // Equal pointers mean the plain mode, where the result is already in the caller's array.
    if (y == x)
        return;
    if (needed >= size) {
        std::copy(scratch.begin(), scratch.end(), x);
    } else {
        // Only the wanted run is copied back, in one or two stretches.
        const std::int32_t head = std::min(needed, size - first);
        // With size 8192, first 8190 and needed 5, head is 2: outputs 8190 and 8191 are copied
        // here, then 0 to 2 below. A run that does not wrap makes the second copy empty.
        std::copy_n(scratch.begin() + first, head, x + first);
        std::copy_n(scratch.begin(), needed - head, x);
    }
}

void FftPlan::executeRealOutput(std::complex<double>* x, bool inverse)
{
    if (size <= 0)
        return;
    std::complex<double>* y = permuted(x);
    runButterfliesRealOutput(y, inverse);
    if (y != x)
        std::copy(scratch.begin(), scratch.end(), x);
}

void FftPlan::runButterflies(std::complex<double>* x, bool inverse) const
{
    runButterfliesFor(x, inverse, 0, size);
}

void FftPlan::runButterfliesFor(std::complex<double>* x, bool inverse, std::int32_t first,
                                std::int32_t needed) const
{
    runButterfliesFrom(x, inverse, first, needed, false);
}

void FftPlan::runButterfliesRealOutput(std::complex<double>* x, bool inverse) const
{
    runButterfliesFrom(x, inverse, 0, size, true);
}

void FftPlan::runButterfliesFrom(std::complex<double>* x, bool inverse, std::int32_t first, std::int32_t needed,
                                 bool realOutput) const
{
    const std::int32_t n = size;
    // A radix-4 pass does two stages at once, so an odd number of stages leaves one over. It runs
    // first, as its only twiddle is 1 and it needs just sums and differences.
    if ((log2Size & 1) != 0) {
        double* d = reinterpret_cast<double*>(x);
        for (std::int32_t j = 0; j < n; j += 2) {
            double* p = d + 2 * j;
#if KTR_FFT_SSE2
            // (re, im) of both values in one register each: the same sums.
            const __m128d a = _mm_loadu_pd(p);
            // Both values are loaded before either is stored, because the results overwrite them.
            const __m128d b = _mm_loadu_pd(p + 2);
            _mm_storeu_pd(p, _mm_add_pd(a, b));
            _mm_storeu_pd(p + 2, _mm_sub_pd(a, b));
#else
            const double r0 = p[0], i0 = p[1], r1 = p[2], i1 = p[3];
            p[0] = r0 + r1;
            p[1] = i0 + i1;
            p[2] = r0 - r1;
            p[3] = i0 - i1;
#endif
        }
        runPassesFrom(x, inverse, 4, first, needed, realOutput);
    } else {
        runPassesFrom(x, inverse, 2, first, needed, realOutput);
    }
}

void FftPlan::runButterfliesAfterPairs(std::complex<double>* x, bool inverse) const
{
    runPassesFrom(x, inverse, 4, 0, size);
}

void FftPlan::runButterfliesAfterPairsRealOutput(std::complex<double>* x, bool inverse) const
{
    runPassesFrom(x, inverse, 4, 0, size, true);
}

void FftPlan::runButterfliesAfterPairsFor(std::complex<double>* x, bool inverse, std::int32_t first,
                                          std::int32_t needed) const
{
    runPassesFrom(x, inverse, 4, first, needed);
}

void FftPlan::runPassesFrom(std::complex<double>* x, bool inverse, std::int32_t span, std::int32_t first,
                            std::int32_t needed, bool realOutput) const
{
    const double* table = (inverse ? inverseTwiddles.data() : forwardTwiddles.data()) + twiddleLead;
    const std::int32_t n = size;
    // Sizes 1 and 2 have no radix-4 pass left to run.
    if (span >= n)
        return;

    if (n > kBlockSize) {
        // Run the spans whose transforms fit in one block while the block is
        // in cache, then the remaining spans over the whole array.
        std::int32_t lastBlockSpan = span;
        // From span 2 this stops at 512, whose pass completes 1024-point transforms; from span 4
        // it stops at 256, completing 512-point ones, as another pass would outgrow the block.
        while (8 * lastBlockSpan <= kBlockSize)
            lastBlockSpan *= 4;
        for (std::int32_t start = 0; start < n; start += kBlockSize)
            fftRadix4Passes(x + start, kBlockSize, span, 4 * lastBlockSpan, table, first, needed);
        // At least one pass over the whole array always remains here, so the real-output shortcut
        // below falls on the true last pass. The block passes must keep the imaginary parts, which
        // later passes read.
        span = 4 * lastBlockSpan;
    }
    if (realOutput)
        fftRadix4PassesRealOutput(x, n, span, n, table);
    else
        fftRadix4Passes(x, n, span, n, table, first, needed);
}

} // namespace ktr
