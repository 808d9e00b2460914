#pragma once
// The symmetric Hann window, served from a per-thread cache.
//
//   hannWindow (n, w)
//       makes w the n-point symmetric Hann window
//         w[i] = 0.5 - 0.5 cos(2 pi i / (n - 1)),  i = 0 .. n - 1,
//       so the first and the last point are 0; n = 1 gives {1.0}; n <= 0
//       gives an empty vector. Lengths met before on this thread are copied
//       from the cache; w keeps its capacity, so a caller whose vector has
//       grown and whose length is cached does not allocate. A length not in
//       the cache is computed and a copy stored, which may allocate.
//
//   computeHannWindow (n, w)
//       writes the same n values into w[0 .. n - 1] (n >= 1) without the
//       cache: for callers that keep windows of their own in buffers sized at
//       set-up, so that a length the cache has not met costs no allocation.
//
//   computePeriodicHannWindow (n, w)
//       writes the n-point periodic Hann window
//         w[i] = 0.5 - 0.5 cos(2 pi i / n),  i = 0 .. n - 1
//       into w[0 .. n - 1] (n >= 1), the one the short-time Fourier stages
//       analyse with: only the periodic window overlap-adds exactly at a hop
//       of N/4. Not cached: its callers compute it once at set-up.
//
// Each thread has its own HannWindowCache, created on its first call and
// destroyed with the thread, so no lock is taken. It holds the 16 most
// recently computed lengths and replaces them first in, first out; a hit
// changes nothing.
//
//   HannWindowLengths
//       the lengths one stage thread takes from hannWindow, at most one
//       cache's worth; warmHannWindowCache computes every one of them into
//       the calling thread's cache, so a thread that warms up at its start
//       never computes a window mid-stream. A stage that needs more lengths
//       computes them with computeHannWindow into room of its own.

#include <array>
#include <cstdint>
#include <vector>

namespace ktr {

struct HannWindowCache {
    static constexpr std::int32_t kEntryCount = 16;

    struct Entry {
        std::int32_t length = 0;
        std::vector<double> values;
    };

    std::array<Entry, kEntryCount> entries;
    // Insertion counter, kept modulo 16: the entry the next computed window
    // replaces.
    std::int32_t counter = 0;
};

void hannWindow(std::int32_t n, std::vector<double>& w);

void computeHannWindow(std::int32_t n, double* w);

void computePeriodicHannWindow(std::int32_t n, double* w);

// The calling thread's cache (created on first use), for inspection.
const HannWindowCache& hannWindowCacheOfThisThread();

struct HannWindowLengths {
    // Adds n once; false when n is not positive or the list is full.
    bool add(std::int32_t n);

    std::array<std::int32_t, HannWindowCache::kEntryCount> lengths{};
    std::int32_t count = 0;
};

void warmHannWindowCache(const HannWindowLengths& lengths);

} // namespace ktr
