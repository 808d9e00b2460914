#include "dsp/low_order_statistics.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace ktr {

namespace {

constexpr float kUnused = std::numeric_limits<float>::infinity();

// Entries of the whole list below x, and not above x: branch-free counts
// over a few dozen values, which vectorise; the unused places hold
// +infinity, never below a value (they are counted as not above +infinity,
// hence the callers' limit to the used count).
std::int32_t countBelow(const float* list, std::int32_t size, float x)
{
    std::int32_t c = 0;
    for (std::int32_t k = 0; k < size; ++k)
        c += list[k] < x ? 1 : 0;
    return c;
}

std::int32_t countNotAbove(const float* list, std::int32_t size, float x)
{
    std::int32_t c = 0;
    for (std::int32_t k = 0; k < size; ++k)
        c += list[k] <= x ? 1 : 0;
    return c;
}

// Puts v into the ascending list of n < size used entries, after the
// entries not above it.
void insertAt(float* list, std::int32_t size, std::int32_t n, float v)
{
    const std::int32_t q = std::min(countNotAbove(list, size, v), n);
    std::memmove(list + q + 1, list + q, sizeof(float) * static_cast<std::size_t>(n - q));
    list[q] = v;
}

} // namespace

void LowOrderStatistics::init(std::int32_t laneCount, std::int32_t slotCount, std::int32_t keptCount)
{
    lanes = std::max(laneCount, 0);
    slots = std::max(slotCount, 1);
    kept = std::clamp(keptCount, 1, slots);
    const auto cells = static_cast<std::size_t>(lanes) * static_cast<std::size_t>(kept);
    ring.assign(static_cast<std::size_t>(slots) * static_cast<std::size_t>(lanes), 0.0f);
    values.assign(cells, kUnused);
    count.assign(static_cast<std::size_t>(lanes), 0);
}

void LowOrderStatistics::reset(float empty)
{
    std::fill(ring.begin(), ring.end(), empty);
    std::fill(values.begin(), values.end(), kUnused);
    std::fill(count.begin(), count.end(), 0);
}

void LowOrderStatistics::replace(std::int32_t lane, std::int32_t slot, float v)
{
    float& cell = ring[static_cast<std::size_t>(slot) * static_cast<std::size_t>(lanes) + static_cast<std::size_t>(lane)];
    const float old = cell;
    cell = v;
    float* list = values.data() + static_cast<std::size_t>(lane) * static_cast<std::size_t>(kept);
    std::int32_t n = count[static_cast<std::size_t>(lane)];
    // A leaving value not above the list's last one has a copy in the list
    // (values outside are not below the last one). Which copy of equal
    // values leaves does not matter: dropping one from the list also leaves
    // every value outside it at least the list's new last one.
    if (n > 0 && old <= list[n - 1]) {
        const std::int32_t p = countBelow(list, kept, old);
        std::memmove(list + p, list + p + 1, sizeof(float) * static_cast<std::size_t>(n - 1 - p));
        --n;
        list[n] = kUnused;
    }
    // Not above the last one, the new value belongs among the least; when the
    // list is full its last entry gives way (it is not below the new value,
    // so every value outside stays at least the list's last one).
    if (n > 0 && v <= list[n - 1]) {
        if (n == kept) {
            --n;
            list[n] = kUnused;
        }
        insertAt(list, kept, n, v);
        ++n;
    }
    count[static_cast<std::size_t>(lane)] = n;
}

void LowOrderStatistics::rebuild(std::int32_t lane)
{
    float* list = values.data() + static_cast<std::size_t>(lane) * static_cast<std::size_t>(kept);
    std::fill(list, list + kept, kUnused);
    std::int32_t n = 0;
    const float* cell = ring.data() + lane;
    for (std::int32_t s = 0; s < slots; ++s, cell += lanes) {
        const float x = *cell;
        if (n == kept) {
            if (!(x < list[kept - 1]))
                continue;
            --n;
            list[n] = kUnused;
        }
        insertAt(list, kept, n, x);
        ++n;
    }
    count[static_cast<std::size_t>(lane)] = n;
}

} // namespace ktr
