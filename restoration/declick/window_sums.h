#pragma once
// Running window sums of the band analyses, in chunks.
//
//   runWindowSums (t, stop, before, after, square, finish)
//       for every position from t while below stop, the sum of square(x)
//       over x = position - before .. position + after, built once at t and
//       then kept running (the entering value added, the leaving one
//       subtracted, in that order); finish(first, count, sums) receives the
//       sums of each chunk of at most kWindowSumChunk consecutive positions.
//       Returns stop (or t when t >= stop; then nothing is summed).
//   runWindowSumsSideBySide<N> (t, stop, before, after, square, finish)
//       runWindowSums for N independent lanes at once, square(lane, x) and
//       finish(lane, first, count, sums); t[lane] becomes stop[lane]. Every
//       lane's sum takes exactly the steps it takes alone; the lanes share one
//       loop for the positions all of them have, so that their additions,
//       which wait on each other within a lane, overlap across lanes.
//   forRingStretches (first, count, mask, body)
//       body(ring index, offset in the run, length) for the contiguous
//       stretches of the ring positions [first, first + count).
//
// Chunks let the square roots and divisions that follow a sum, which do not
// depend on each other, run two at a time (window_rms.h).

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace ktr {

constexpr std::int32_t kWindowSumChunk = 256;

namespace window_sums_detail {

template <typename Square>
double initialSum(std::int64_t t, std::int64_t before, std::int64_t after, Square&& square)
{
    double sum = 0.0;
    for (std::int64_t x = t - before; x <= t + after; ++x) sum += square(x);
    return sum;
}

// The sums from t (whose window sum is `sum`) while below stop, in chunks.
template <typename Square, typename Finish>
void continueWindowSums(std::int64_t t, std::int64_t stop, std::int64_t before, std::int64_t after, double sum,
                        Square&& square, Finish&& finish)
{
    double sums[kWindowSumChunk];
    while (t < stop) {
        const std::int64_t first = t;
        const auto count = static_cast<std::int32_t>(std::min<std::int64_t>(stop - t, kWindowSumChunk));
        for (std::int32_t i = 0; i < count; ++i, ++t) {
            sums[i] = sum;
            sum += square(t + 1 + after);
            sum -= square(t - before);
        }
        finish(first, count, static_cast<const double*>(sums));
    }
}

} // namespace window_sums_detail

template <typename Square, typename Finish>
std::int64_t runWindowSums(std::int64_t t, std::int64_t stop, std::int64_t before, std::int64_t after,
                           Square&& square, Finish&& finish)
{
    if (t >= stop)
        return t;
    window_sums_detail::continueWindowSums(t, stop, before, after,
                                           window_sums_detail::initialSum(t, before, after, square), square,
                                           finish);
    return stop;
}

template <int N, typename Square, typename Finish>
void runWindowSumsSideBySide(std::int64_t (&t)[N], const std::int64_t (&stop)[N], const std::int64_t (&before)[N],
                             const std::int64_t (&after)[N], Square&& square, Finish&& finish)
{
    double sum[N] = {};
    std::int64_t common = kWindowSumChunk;
    for (int k = 0; k < N; ++k) {
        if (t[k] < stop[k])
            sum[k] = window_sums_detail::initialSum(t[k], before[k], after[k],
                                                    [&](std::int64_t x) { return square(k, x); });
        common = std::min(common, stop[k] - t[k]);
    }
    double sums[N][kWindowSumChunk];
    // Whole chunks every lane has, side by side; then each lane alone.
    while (common > 0) {
        const auto count = static_cast<std::int32_t>(common);
        for (std::int32_t i = 0; i < count; ++i)
            for (int k = 0; k < N; ++k) {
                const std::int64_t x = t[k] + i;
                sums[k][i] = sum[k];
                sum[k] += square(k, x + 1 + after[k]);
                sum[k] -= square(k, x - before[k]);
            }
        common = kWindowSumChunk;
        for (int k = 0; k < N; ++k) {
            finish(k, t[k], count, static_cast<const double*>(sums[k]));
            t[k] += count;
            common = std::min(common, stop[k] - t[k]);
        }
    }
    for (int k = 0; k < N; ++k) {
        if (t[k] >= stop[k])
            continue;
        window_sums_detail::continueWindowSums(
            t[k], stop[k], before[k], after[k], sum[k], [&](std::int64_t x) { return square(k, x); },
            [&](std::int64_t first, std::int32_t count, const double* s) { finish(k, first, count, s); });
        t[k] = stop[k];
    }
}

template <typename Body>
void forRingStretches(std::int64_t first, std::int32_t count, std::int64_t mask, Body&& body)
{
    std::int32_t done = 0;
    while (done < count) {
        const std::int64_t at = (first + done) & mask;
        const auto length = static_cast<std::int32_t>(std::min<std::int64_t>(count - done, mask + 1 - at));
        body(static_cast<std::size_t>(at), done, length);
        done += length;
    }
}

} // namespace ktr
