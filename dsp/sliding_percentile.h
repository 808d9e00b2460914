#pragma once
// slidingPercentile: a running order statistic (rank filter) over a float
// array, with clamped edges.
//
//   slidingPercentile (src, n, offset, window, rank, dst, scratch, begin, end);
//
// For every i with begin' <= i < end', dst[i] := the value of 0-based rank
// `rank` (0 = smallest) among src[clamp(i - offset + k, 0, n - 1)],
// k = 0 .. window - 1, where begin' = max(begin, 0) and end' = n when end < 0
// or end > n, else end. The edges repeat the first and the last value; they
// are never padded with zeros. offset = rank = (window - 1) / 2 gives a
// centred running median. Nothing is written when end' <= begin' or when
// the arguments are out of range (n <= 0, window <= 0, rank outside
// 0 .. window - 1).
//
// NaN counts as lower than every number (all NaNs alike), so the ordering
// stays a strict weak order and the result is deterministic.
//
// Cost: windows of up to 16 values with no NaN or negative zero among them
// sort every output's window on its own by a fixed network of min and max
// (four outputs at a time); the exact values make the result the same.
// Otherwise one sort of the first window, then per output one branch-free
// count over the window and a short move. scratch is resized to window (no
// allocation once grown).

#include <cstdint>
#include <vector>

namespace ktr {

void slidingPercentile(const float* src, std::int32_t n, std::int32_t offset, std::int32_t window,
                       std::int32_t rank, float* dst, std::vector<float>& scratch,
                       std::int32_t begin, std::int32_t end);

} // namespace ktr
