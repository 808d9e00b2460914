// DeClicker::analyzeLevelBands and combineBandLevels: band-pass level, its
// two moving floors and the per-sample level above floor of the loudest band.

#include "restoration/declick/declicker.h"
#include "restoration/declick/level_decibels.h"
#include "restoration/declick/mirrored_index.h"
#include "restoration/declick/ring_fir.h"
#include "restoration/declick/ring_span.h"
#include "restoration/declick/window_rms.h"
#include "restoration/declick/window_sums.h"
#include "dsp/cpu_features.h"
#include "dsp/transposed_lanes_avx512.h"

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) || defined(_M_X64)
#include <immintrin.h>
#endif

namespace ktr {

namespace {

constexpr std::int64_t kBlock = 16;  // samples per level block

} // namespace

namespace {

// One lane of mirroredMovingAverage: its source, fill, destination and
// position, and the window's read rule.
struct MovingAverageLane {
    const std::vector<double>* source;
    std::int64_t available;
    std::vector<double>* dest;
    std::int64_t* position;

    double value(std::int64_t x, std::int64_t mirrorStart) const
    {
        const std::int64_t sourceMask = static_cast<std::int64_t>(source->size()) - 1;
        return (*source)[static_cast<std::size_t>(mirroredIndex(x, mirrorStart, available) & sourceMask)];
    }

    // Slides the window from *position (whose window sum is `sum`) to the end.
    void slide(double sum, double offset, std::int32_t window, std::int64_t mirrorStart) const
    {
        const std::int64_t before = window / 2;
        const std::int64_t after = window - before - 1;
        const std::int64_t destMask = static_cast<std::int64_t>(dest->size()) - 1;
        std::int64_t d = *position;
        for (; d < available - after; ++d) {
            (*dest)[static_cast<std::size_t>(d & destMask)] = sum / window - offset;
            sum += value(d + 1 + after, mirrorStart);
            sum -= value(d - before, mirrorStart);
        }
        *position = d;
    }
};

// mirroredMovingAverage for N lanes with the same window: their first window
// sums are built side by side (each in its own order), so that the long
// chains of additions overlap.
template <int N>
void mirroredMovingAverages(const MovingAverageLane (&lanes)[N], double offset, std::int32_t window,
                            std::int64_t mirrorStart)
{
    const std::int64_t before = window / 2;
    const std::int64_t after = window - before - 1;
    bool all = true;
    for (const MovingAverageLane& lane : lanes) all = all && *lane.position < lane.available - after;
    if (!all) {
        for (const MovingAverageLane& lane : lanes)
            mirroredMovingAverage(*lane.source, lane.available, *lane.dest, *lane.position, offset, window,
                                  mirrorStart);
        return;
    }
    const double* source[N];
    std::int64_t mask[N], first[N], available[N];
    for (int k = 0; k < N; ++k) {
        source[k] = lanes[k].source->data();
        mask[k] = static_cast<std::int64_t>(lanes[k].source->size()) - 1;
        first[k] = *lanes[k].position - before;
        available[k] = lanes[k].available;
    }
    double sum[N] = {};
    // Past the signal start and without a wrap, each window is a plain run.
    bool plain = true;
    for (int k = 0; k < N; ++k) plain = plain && first[k] >= mirrorStart && (first[k] & mask[k]) + window <= mask[k] + 1;
    if (plain) {
        const double* run[N];
        for (int k = 0; k < N; ++k) run[k] = source[k] + (first[k] & mask[k]);
        for (std::int64_t j = 0; j < window; ++j)
            for (int k = 0; k < N; ++k) sum[k] += run[k][j];
    } else {
        for (std::int64_t j = 0; j < window; ++j)
            for (int k = 0; k < N; ++k)
                sum[k] += source[k][static_cast<std::size_t>(
                    mirroredIndex(first[k] + j, mirrorStart, available[k]) & mask[k])];
    }
    for (int k = 0; k < N; ++k) lanes[k].slide(sum[k], offset, window, mirrorStart);
}

} // namespace

void mirroredMovingAverage(const std::vector<double>& source, std::int64_t available,
                           std::vector<double>& dest, std::int64_t& position, double offset,
                           std::int32_t window, std::int64_t mirrorStart)
{
    const std::int64_t before = window / 2;
    const std::int64_t after = window - before - 1;
    if (position >= available - after)
        return;
    const MovingAverageLane lane{&source, available, &dest, &position};
    double sum = 0.0;
    for (std::int64_t x = position - before; x <= position + after; ++x) sum += lane.value(x, mirrorStart);
    lane.slide(sum, offset, window, mirrorStart);
}

namespace {

// f(std::integral_constant<int, count>) for count 1 .. DeClicker::kMaxLevelBands.
template <typename F>
void withBandCount(std::int32_t count, F&& f)
{
    static_assert(DeClicker::kMaxLevelBands == 3);
    if (count == 1)
        f(std::integral_constant<int, 1>{});
    else if (count == 2)
        f(std::integral_constant<int, 2>{});
    else if (count == 3)
        f(std::integral_constant<int, 3>{});
}

// The short-window level in dB of N bands side by side; the window sums are
// rebuilt on every call. The roots and levels of each chunk of sums run two
// at a time.
template <int N>
void bandLevels(LevelBand* bands, std::int64_t ringMask)
{
    std::int64_t t[N], stop[N], before[N], after[N];
    for (int k = 0; k < N; ++k) {
        const std::int32_t h = bands[k].levelWindow;
        before[k] = h / 2;
        after[k] = h - before[k] - 1;
        t[k] = bands[k].levelEnd;
        stop[k] = bands[k].filteredEnd - after[k];
    }
    const auto finish = [&](int k, std::int64_t first, std::int32_t count, const double* sums) {
        double roots[kWindowSumChunk];
        rmsOfMeans(sums, count, bands[k].levelWindow, 1e-9, roots);
        forRingStretches(first, count, ringMask, [&](std::size_t at, std::int32_t from, std::int32_t length) {
            levelDecibelsOfRun(roots + from, length, bands[k].levelDb.data() + at);
        });
    };
    // Where every band reads one stretch of its ring past position 0 (all
    // but the first calls and a wrap), the squares are read by offset.
    const double* run[N];
    std::int64_t runStart[N];
    bool plain = true;
    for (int k = 0; k < N; ++k) {
        runStart[k] = t[k] - before[k];
        run[k] = t[k] < stop[k] ? ringStretch(std::as_const(bands[k].bandRing), ringMask, runStart[k],
                                              stop[k] + after[k] + 1 - runStart[k])
                                : bands[k].bandRing.data();
        plain = plain && run[k] != nullptr;
    }
    if (plain) {
        const auto square = [&](int k, std::int64_t x) {
            const double v = run[k][x - runStart[k]];
            return v * v;
        };
        runWindowSumsSideBySide<N>(t, stop, before, after, square, finish);
    } else {
        const auto square = [&](int k, std::int64_t x) {
            const double v = bands[k].bandRing[static_cast<std::size_t>((x < 0 ? -x - 1 : x) & ringMask)];
            return v * v;
        };
        runWindowSumsSideBySide<N>(t, stop, before, after, square, finish);
    }
    for (int k = 0; k < N; ++k) bands[k].levelEnd = t[k];
}

// One of the floors of every band (source means into dest), the bands'
// moving averages side by side.
void floorAverages(LevelBand* bands, std::int32_t bandCount, std::vector<double> LevelBand::*source,
                   std::int64_t LevelBand::*available, std::vector<double> LevelBand::*dest,
                   std::int64_t LevelBand::*position, double offset, std::int32_t window, std::int64_t mirrorStart)
{
    withBandCount(bandCount, [&](auto count) {
        constexpr int N = decltype(count)::value;
        MovingAverageLane lanes[N];
        for (int k = 0; k < N; ++k)
            lanes[k] = {&(bands[k].*source), bands[k].*available, &(bands[k].*dest), &(bands[k].*position)};
        mirroredMovingAverages(lanes, offset, window, mirrorStart);
    });
}

#if defined(__x86_64__) || defined(_M_X64)
// The means of eight 16-level blocks side by side in 512-bit registers:
// each block's levels turned into a column by two transposes, the columns
// (cut to the blocks' ceilings when kCut) added in order from 0.0, as the
// plain form adds them.
template <bool kCut>
__attribute__((KTR_TARGET_AVX512)) void eightBlockMeansAvx512(const float* level, const double* ceilings,
                                                            double* means)
{
    __m512d low[8];
    __m512d high[8];
#pragma GCC unroll 8
    for (int j = 0; j < 8; ++j) {
        low[j] = _mm512_maskz_cvtps_pd(0xFF, _mm256_loadu_ps(level + kBlock * j));
        high[j] = _mm512_maskz_cvtps_pd(0xFF, _mm256_loadu_ps(level + kBlock * j + 8));
    }
    avx512::transposeEights(low);
    avx512::transposeEights(high);
    const __m512d top = kCut ? _mm512_loadu_pd(ceilings) : _mm512_setzero_pd();
    // std::min (level, ceiling) is the ceiling only where it is below.
    const auto term = [&](__m512d v) __attribute__((KTR_TARGET_AVX512, always_inline)) {
        return kCut ? _mm512_maskz_min_pd(0xFF, top, v) : v;
    };
    __m512d sum = _mm512_setzero_pd();
#pragma GCC unroll 8
    for (int i = 0; i < 8; ++i) sum = _mm512_add_pd(sum, term(low[i]));
#pragma GCC unroll 8
    for (int i = 0; i < 8; ++i) sum = _mm512_add_pd(sum, term(high[i]));
    _mm512_storeu_pd(means, _mm512_div_pd(sum, _mm512_set1_pd(static_cast<double>(kBlock))));
}
#else
template <bool kCut>
void eightBlockMeansAvx512(const float*, const double*, double*)
{
}
#endif

} // namespace

void DeClicker::analyzeLevelBands()
{
    const std::int64_t n = written;
    // 1. Band-pass over the detection input, its symmetric taps folded.
    for (std::int32_t k = 0; k < levelBandCount; ++k) {
        LevelBand& band = levelBands[k];
        const std::int32_t f = band.firHalfLength;
        if (band.filteredEnd + f < n) {
            const std::int64_t first = band.filteredEnd;
            ringSymmetricFir(band.bandPassFir, f, 1, detectionRing, ringMask, first - f, band.bandRing, ringMask,
                             first, static_cast<std::int32_t>(n - f - first), analysisScratch, envelopeScratch);
            band.filteredEnd = n - f;
        }
    }

    // 2. Short-window level in dB, the bands side by side.
    withBandCount(levelBandCount, [&](auto count) { bandLevels<decltype(count)::value>(levelBands, ringMask); });

    // 3. Means of 16-sample blocks.
    const auto blockMaskOf = [](const LevelBand& band) {
        return static_cast<std::int64_t>(band.blockMeans.size()) - 1;
    };
    // A block's 16 levels lie side by side in the ring (a multiple of 16 long).
    const auto blockLevels = [&](const LevelBand& band, std::int64_t c) {
        return band.levelDb.data() + ((kBlock * c) & ringMask);
    };
    // Blocks first .. end - 1 of a band's levels into dest, each block's
    // terms (its levels, or each level cut to the block's ceiling (c)) added
    // in order from 0.0; eight blocks side by side where their levels lie in
    // one stretch of the ring, so that the eight chains of additions overlap.
    constexpr std::int64_t kSide = 8;
    static const bool useAvx512 = cpuHasAvx512();
    const auto meansOfBlocks = [&](const LevelBand& band, std::int64_t first, std::int64_t end,
                                   std::vector<double>& dest, auto cut, const auto& ceiling) {
        const std::int64_t blockMask = blockMaskOf(band);
        const auto term = [&](double level, double top) { return cut ? std::min(level, top) : level; };
        const auto store = [&](std::int64_t c, double sum) {
            dest[static_cast<std::size_t>(c & blockMask)] = sum / kBlock;
        };
        std::int64_t c = first;
        for (; c + kSide <= end && ((kBlock * c) & ringMask) + kSide * kBlock <= ringMask + 1; c += kSide) {
            const float* level = blockLevels(band, c);
            double top[kSide];
            for (std::int64_t j = 0; j < kSide; ++j) top[j] = cut ? ceiling(c + j) : 0.0;
            if (useAvx512 && (c & blockMask) + kSide <= blockMask + 1) {
                eightBlockMeansAvx512<decltype(cut)::value>(level, top,
                                                            dest.data() + static_cast<std::size_t>(c & blockMask));
                continue;
            }
            double sums[kSide] = {};
            for (std::int64_t i = 0; i < kBlock; ++i)
                for (std::int64_t j = 0; j < kSide; ++j)
                    sums[j] += term(static_cast<double>(level[kBlock * j + i]), top[j]);
            for (std::int64_t j = 0; j < kSide; ++j) store(c + j, sums[j]);
        }
        for (; c < end; ++c) {
            const float* level = blockLevels(band, c);
            const double top = cut ? ceiling(c) : 0.0;
            double sum = 0.0;
            for (std::int64_t i = 0; i < kBlock; ++i) sum += term(static_cast<double>(level[i]), top);
            store(c, sum);
        }
    };
    for (std::int32_t k = 0; k < levelBandCount; ++k) {
        LevelBand& band = levelBands[k];
        const std::int64_t end = std::max(band.levelEnd / kBlock, band.blockMeanCount);
        meansOfBlocks(band, band.blockMeanCount, end, band.blockMeans, std::false_type{},
                      [](std::int64_t) { return 0.0; });
        band.blockMeanCount = end;
    }

    // 4-6. A first floor, the level cut to 6 dB above it, and the final
    // floor; the bands' moving averages side by side.
    const std::int64_t m = mirrorStart(firstSignalPosition, kBlock);
    floorAverages(levelBands, levelBandCount, &LevelBand::blockMeans, &LevelBand::blockMeanCount,
                  &LevelBand::floorTrack, &LevelBand::floorTrackEnd, 0.0, floorWindowBlocks, m);
    for (std::int32_t k = 0; k < levelBandCount; ++k) {
        LevelBand& band = levelBands[k];
        const std::int64_t blockMask = blockMaskOf(band);
        const std::int64_t end =
            std::max(std::min(band.floorTrackEnd, band.levelEnd / kBlock), band.clippedMeanCount);
        meansOfBlocks(band, band.clippedMeanCount, end, band.clippedMeans, std::true_type{}, [&](std::int64_t c) {
            return band.floorTrack[static_cast<std::size_t>(c & blockMask)] + 6.0;
        });
        band.clippedMeanCount = end;
    }
    floorAverages(levelBands, levelBandCount, &LevelBand::clippedMeans, &LevelBand::clippedMeanCount,
                  &LevelBand::floor, &LevelBand::floorEnd, 0.2, floorWindowBlocks, m);
}

namespace {

// The combined level and its band at the n positions of one 16-sample block
// from level index at on (the floors are the block's); the lowest band wins
// a tie. Two positions at a time in SSE2 registers where there are some,
// with the same subtractions and comparisons per position.
template <int N>
void combineBlock(const LevelBand* bands, std::size_t at, std::size_t c, std::int64_t n, float* level,
                  std::uint8_t* levelBand)
{
    const float* db[N];
    double floor[N];
    double offset[N];
    for (int k = 0; k < N; ++k) {
        db[k] = bands[k].levelDb.data() + at;
        floor[k] = bands[k].floor[c];
        offset[k] = bands[k].offsetDb;
    }
    std::int64_t j = 0;
#if defined(__SSE2__)
    __m128d floors[N];
    __m128d offsets[N];
    for (int k = 0; k < N; ++k) {
        floors[k] = _mm_set1_pd(floor[k]);
        offsets[k] = _mm_set1_pd(offset[k]);
    }
    const auto pair = [&](int k) {
        const __m128 v = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(db[k] + j)));
        return _mm_sub_pd(_mm_sub_pd(_mm_cvtps_pd(v), floors[k]), offsets[k]);
    };
    for (; j + 2 <= n; j += 2) {
        __m128d best = pair(0);
        int above[N] = {};
        for (int k = 1; k < N; ++k) {
            const __m128d v = pair(k);
            const __m128d greater = _mm_cmpgt_pd(v, best);
            best = _mm_or_pd(_mm_and_pd(greater, v), _mm_andnot_pd(greater, best));
            above[k] = _mm_movemask_pd(greater);
        }
        _mm_storel_pi(reinterpret_cast<__m64*>(level + j), _mm_cvtpd_ps(best));
        for (int lane = 0; lane < 2; ++lane) {
            std::uint8_t b = 0;
            for (int k = 1; k < N; ++k)
                if ((above[k] >> lane & 1) != 0) b = static_cast<std::uint8_t>(k);
            levelBand[j + lane] = b;
        }
    }
#endif
    for (; j < n; ++j) {
        double best = 0.0;
        std::uint8_t bestBand = 0;
        for (int k = 0; k < N; ++k) {
            const double v = static_cast<double>(db[k][j]) - floor[k] - offset[k];
            if (k == 0 || v > best) {
                best = v;
                bestBand = static_cast<std::uint8_t>(k);
            }
        }
        level[j] = static_cast<float>(best);
        levelBand[j] = bestBand;
    }
}

#if defined(__x86_64__) || defined(_M_X64)
// combineBlock eight positions at a time in 512-bit registers, the last few
// under a mask: the same subtractions, comparisons and conversions per
// position. (The zero-masked conversions: the plain ones start from an
// undefined register, which g++ 12 reports as maybe-uninitialized.)
__attribute__((KTR_TARGET_AVX512, always_inline)) inline __m512d levelAboveFloor(const float* db, __mmask8 m,
                                                                                double floor, double offset)
{
    const __m512d v = _mm512_maskz_cvtps_pd(0xFF, _mm256_maskz_loadu_ps(m, db));
    return _mm512_sub_pd(_mm512_sub_pd(v, _mm512_set1_pd(floor)), _mm512_set1_pd(offset));
}

// Every block from position i to end in one call, block by block as
// combineBandLevels walks them.
template <int N>
__attribute__((KTR_TARGET_AVX512)) void
combineBlocksAvx512(const LevelBand* bands, std::int64_t i, std::int64_t end, std::int64_t ringMask,
                    std::int64_t blockMask, float* levelRing, std::uint8_t* levelBandRing)
{
    const float* dbRing[N];
    const double* floors[N];
    for (int k = 0; k < N; ++k) {
        dbRing[k] = bands[k].levelDb.data();
        floors[k] = bands[k].floor.data();
    }
    while (i < end) {
        const std::int64_t blockEnd = std::min(end, (i / kBlock + 1) * kBlock);
        const auto at = static_cast<std::size_t>(i & ringMask);
        const auto c = static_cast<std::size_t>((i / kBlock) & blockMask);
        const std::int64_t n = blockEnd - i;
        float* level = levelRing + at;
        std::uint8_t* levelBand = levelBandRing + at;
        for (std::int64_t j = 0; j < n; j += 8) {
            const auto m = n - j >= 8 ? __mmask8(0xFF) : static_cast<__mmask8>((1u << (n - j)) - 1);
            __m512d best = levelAboveFloor(dbRing[0] + at + j, m, floors[0][c], bands[0].offsetDb);
            __m512i band = _mm512_setzero_si512();
            for (int k = 1; k < N; ++k) {
                const __m512d v = levelAboveFloor(dbRing[k] + at + j, m, floors[k][c], bands[k].offsetDb);
                const __mmask8 greater = _mm512_cmp_pd_mask(v, best, _CMP_GT_OQ);
                best = _mm512_mask_blend_pd(greater, best, v);
                band = _mm512_mask_mov_epi64(band, greater, _mm512_set1_epi64(k));
            }
            _mm256_mask_storeu_ps(level + j, m, _mm512_maskz_cvtpd_ps(0xFF, best));
            _mm_mask_storeu_epi8(levelBand + j, m, _mm512_maskz_cvtepi64_epi8(0xFF, band));
        }
        i = blockEnd;
    }
}
#else
template <int N>
void combineBlocksAvx512(const LevelBand*, std::int64_t, std::int64_t, std::int64_t, std::int64_t, float*,
                         std::uint8_t*)
{
}
#endif

} // namespace

void DeClicker::combineBandLevels()
{
    if (levelBandCount == 0)
        return;
    std::int64_t end = INT64_MAX;
    for (std::int32_t k = 0; k < levelBandCount; ++k)
        end = std::min(end, std::min(kBlock * levelBands[k].floorEnd, levelBands[k].levelEnd));
    const std::int64_t blockMask = static_cast<std::int64_t>(levelBands[0].floor.size()) - 1;
    static const bool useAvx512 = cpuHasAvx512();
    // Block by block: a block's positions lie side by side in the rings,
    // whose lengths are multiples of 16.
    if (useAvx512) {
        withBandCount(levelBandCount, [&](auto count) {
            combineBlocksAvx512<decltype(count)::value>(levelBands, combinedEnd, end, ringMask, blockMask,
                                                        levelRing.data(), levelBandRing.data());
        });
    } else {
        for (std::int64_t i = combinedEnd; i < end;) {
            const std::int64_t blockEnd = std::min(end, (i / kBlock + 1) * kBlock);
            const auto at = static_cast<std::size_t>(i & ringMask);
            const auto c = static_cast<std::size_t>((i / kBlock) & blockMask);
            withBandCount(levelBandCount, [&](auto count) {
                combineBlock<decltype(count)::value>(levelBands, at, c, blockEnd - i, levelRing.data() + at,
                                                     levelBandRing.data() + at);
            });
            i = blockEnd;
        }
    }
    combinedEnd = std::max(combinedEnd, end);
}

} // namespace ktr
