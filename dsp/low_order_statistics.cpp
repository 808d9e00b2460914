#include "dsp/low_order_statistics.h"

#include <algorithm>
#include <limits>

namespace ktr {

namespace {

constexpr float kUnused = std::numeric_limits<float>::infinity();

// Entries of the whole list below x: a branch-free count over a few dozen
// values, which vectorises; the unused places hold +infinity, never below a
// value.
std::int32_t countBelow(const float* list, std::int32_t size, float x)
{
    std::int32_t c = 0;
    for (std::int32_t k = 0; k < size; ++k)
        c += list[k] < x ? 1 : 0;
    return c;
}

// list[j] := v, the entries between j and v's place moving by one, so that
// the ascending list[0 .. n - 1] stays ascending. The moves are short: a
// loop beats a call to a block move.
void shiftInto(float* list, std::int32_t n, std::int32_t j, float v)
{
    if (v >= list[j]) {
        while (j + 1 < n && list[j + 1] < v) {
            list[j] = list[j + 1];
            ++j;
        }
    } else {
        while (j > 0 && list[j - 1] > v) {
            list[j] = list[j - 1];
            --j;
        }
    }
    list[j] = v;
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
    gates.assign(static_cast<std::size_t>(lanes), {-kUnused, -kUnused});
    scratch.assign(static_cast<std::size_t>(slots), 0.0f);
}

void LowOrderStatistics::reset(float empty)
{
    std::fill(ring.begin(), ring.end(), empty);
    std::fill(values.begin(), values.end(), kUnused);
    std::fill(count.begin(), count.end(), 0);
    std::fill(gates.begin(), gates.end(), Gate{-kUnused, -kUnused});
}

void LowOrderStatistics::relist(std::int32_t lane, float old, float v)
{
    const auto l = static_cast<std::size_t>(lane);
    std::int32_t& n = count[l];
    if (n == 0)
        return;
    float* list = values.data() + l * static_cast<std::size_t>(kept);
    Gate& gate = gates[l];
    const float last = list[n - 1];
    const float bound = gate.bound;
    if (old <= last) {
        // A leaving value not above the list's last one has a copy in the
        // list (values outside are not below the last one); which copy of
        // equal values leaves does not matter. The new value takes its place
        // when no value outside is below it; otherwise the place is given up
        // and the new value joins those outside, all at least the bound.
        const std::int32_t j = countBelow(list, kept, old);
        if (v <= bound) {
            shiftInto(list, n, j, v);
        } else {
            shiftInto(list, n, j, kUnused);
            --n;
        }
    } else if (n == kept) {
        // The new value (not above the bound, the last one) joins, the last
        // one gives way.
        shiftInto(list, n, n - 1, v);
    } else {
        shiftInto(list, n + 1, n, v);
        ++n;
    }
    // A full list's bound is its last entry: no value outside is below it,
    // as none is below the bound before and the entries it may fall below
    // are in the list.
    if (n == 0)
        gate = {-kUnused, -kUnused};
    else
        gate = {list[n - 1], n == kept ? list[n - 1] : bound};
}

void LowOrderStatistics::rebuild(std::int32_t lane)
{
    // A selection on a copy of the ring, then a sort of the least part:
    // linear on average whatever the order of the values (inserting them one
    // by one costs a long move per value when the levels fall over time).
    const float* ringOfLane = ring.data() + static_cast<std::size_t>(lane) * static_cast<std::size_t>(slots);
    std::copy(ringOfLane, ringOfLane + slots, scratch.begin());
    const auto least = scratch.begin() + kept;
    std::nth_element(scratch.begin(), least - 1, scratch.end());
    std::sort(scratch.begin(), least);
    std::copy(scratch.begin(), least, values.begin() + static_cast<std::ptrdiff_t>(lane) * kept);
    count[static_cast<std::size_t>(lane)] = kept;
    const float last = values[static_cast<std::size_t>(lane) * static_cast<std::size_t>(kept) +
                              static_cast<std::size_t>(kept - 1)];
    gates[static_cast<std::size_t>(lane)] = {last, last};
}

} // namespace ktr
