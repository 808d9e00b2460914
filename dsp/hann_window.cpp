/*
 * Computes raised-cosine windows and keeps recent symmetric ones per thread. hannWindow looks in
 * the calling thread's cache first and, on a miss, runs computeHannWindow and stores a copy.
 * Warming goes through the same path, its results discarded, so later calls hit.
 */
#include "dsp/hann_window.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ktr {

namespace {

HannWindowCache& threadCache()
{
    thread_local HannWindowCache cache;
    return cache;
}

} // namespace

const HannWindowCache& hannWindowCacheOfThisThread()
{
    return threadCache();
}

void computeHannWindow(std::int32_t n, double* w)
{
    // A single point would make the denominator 0 and the value 0 / 0, a NaN.
    if (n == 1) {
        w[0] = 1.0;
        return;
    }
    const double denominator = static_cast<double>(n - 1);
    for (std::int32_t i = 0; i < n; ++i)
        w[i] = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) / denominator);
}

void computePeriodicHannWindow(std::int32_t n, double* w)
{
    const double denominator = static_cast<double>(n);
    for (std::int32_t i = 0; i < n; ++i)
        w[i] = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) / denominator);
}

void hannWindow(std::int32_t n, std::vector<double>& w)
{
    if (n <= 0) {
        w.clear();
        return;
    }
    w.resize(static_cast<std::size_t>(n));
    if (n == 1) {
        w[0] = 1.0;
        return;
    }

    HannWindowCache& cache = threadCache();
    // Unfilled entries have length 0 and cannot match, since n is at least 2 here.
    for (const HannWindowCache::Entry& entry : cache.entries) {
        if (entry.length == n) {
            std::copy(entry.values.begin(), entry.values.end(), w.begin());
            return;
        }
    }

    computeHannWindow(n, w.data());

    HannWindowCache::Entry& slot =
        cache.entries[static_cast<std::size_t>(cache.counter % HannWindowCache::kEntryCount)];
    // The length is set last, so an allocation that throws leaves no entry claiming n.
    slot.values.assign(w.begin(), w.end());
    slot.length = n;
    cache.counter = (cache.counter + 1) % HannWindowCache::kEntryCount;
}

bool HannWindowLengths::add(std::int32_t n)
{
    if (n <= 0)
        return false;
    // Looked up before the capacity check, so a length already listed returns true even when the
    // list is full.
    for (std::int32_t i = 0; i < count; ++i)
        if (lengths[static_cast<std::size_t>(i)] == n)
            return true;
    if (count == static_cast<std::int32_t>(lengths.size()))
        return false;
    lengths[static_cast<std::size_t>(count++)] = n;
    return true;
}

void warmHannWindowCache(const HannWindowLengths& lengths)
{
    std::vector<double> w;
    // In an empty cache, at most 16 distinct lengths take separate slots, so none evicts another.
    for (std::int32_t i = 0; i < lengths.count; ++i)
        hannWindow(lengths.lengths[static_cast<std::size_t>(i)], w);
}

} // namespace ktr
