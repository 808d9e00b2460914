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

template <typename Square, typename Finish>
std::int64_t runWindowSums(std::int64_t t, std::int64_t stop, std::int64_t before, std::int64_t after,
                           Square&& square, Finish&& finish)
{
    if (t >= stop)
        return t;
    double sums[kWindowSumChunk];
    double sum = 0.0;
    for (std::int64_t x = t - before; x <= t + after; ++x) sum += square(x);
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
    return t;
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
