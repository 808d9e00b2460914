#pragma once
// FrameExtreme: the largest (Max) or least value per bin over the history
// rows of frames a - r .. a + r, asked for frames a in turn (a run of
// calls one frame apart; any other step starts a new run), at about three
// comparisons per bin in place of 2r.
//
//   init (radius, stride)   radius >= 1: sizes the block rows (allocates)
//                           and resets
//   reset ()                forgets the rows seen; the next frame starts a run
//   compute (rowOf, a, end, out)
//                           out[i], i < end, := the extreme of bin i over the
//                           rows rowOf(a - r) .. rowOf(a + r); rowOf(j) gives
//                           frame j's row, which must not change while it
//                           is inside a window still to be asked; end is
//                           the same in every call (at most the stride)
//
// The frames of a run (consecutive newest rows since the last break) fall
// into blocks of w = 2r + 1 frames from the run's first one. A window then
// spans the end of one block and the start of the next: the extreme is that
// of the earlier block's suffix from a - r (kept when the block completes)
// and the running extreme of the newest block's rows up to a + r. Windows
// that reach before the run's first frame read their rows directly. Max and
// min are exact, and the rows hold no NaN and no -0, so the grouping gives
// the bits of reading every row in turn.

#include "restoration/noise/wide_pass.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace ktr {

// out[i] := the larger (Max) or lesser of a[i] and b[i] for i < end, in that
// order of arguments; pickInto the same with a = out. In AVX lanes where the
// processor has them.
template <bool Max>
void pickRows(const float* a, const float* b, float* out, std::int32_t end)
{
    runWide([=]() __attribute__((always_inline)) {
        const float* const x = a;
        const float* const y = b;
        float* const z = out;
        const std::int32_t count = end;
        for (std::int32_t i = 0; i < count; ++i)
            z[i] = Max ? std::max(x[i], y[i]) : std::min(x[i], y[i]);
    });
}

template <bool Max>
void pickInto(float* out, const float* b, std::int32_t end)
{
    runWide([=]() __attribute__((always_inline)) {
        const float* const y = b;
        float* const z = out;
        const std::int32_t count = end;
        for (std::int32_t i = 0; i < count; ++i)
            z[i] = Max ? std::max(z[i], y[i]) : std::min(z[i], y[i]);
    });
}

// running[i] := the larger (Max) or lesser of running[i] and row[i], then
// out[i] := that of earlier[i] and running[i], in one pass: pickInto
// (running, row) followed by pickRows (earlier, running, out).
template <bool Max>
void pickRunningInto(float* running, const float* row, const float* earlier, float* out, std::int32_t end)
{
    runWide([=]() __attribute__((always_inline)) {
        float* const z = running;
        const float* const y = row;
        const float* const x = earlier;
        float* const o = out;
        const std::int32_t count = end;
        for (std::int32_t i = 0; i < count; ++i) {
            const float r = Max ? std::max(z[i], y[i]) : std::min(z[i], y[i]);
            z[i] = r;
            o[i] = Max ? std::max(x[i], r) : std::min(x[i], r);
        }
    });
}

template <bool Max>
class FrameExtreme {
public:
    void init(std::int32_t radius, std::int32_t stride)
    {
        r = radius;
        w = 2 * radius + 1;
        width = static_cast<std::size_t>(stride);
        // Windows start at the second to the last frame of the earlier
        // block: the suffix from its first frame is never read (nor made).
        suffix.assign(static_cast<std::size_t>(w) * width, 0.0f);
        running.assign(width, 0.0f);
        reset();
    }

    void reset()
    {
        last = -2;
        runStart = 0;
    }

    template <typename RowOf>
    void compute(RowOf rowOf, std::int64_t a, std::int32_t end, float* out)
    {
        const std::int64_t newest = a + r;
        if (newest != last + 1)
            runStart = newest;
        last = newest;
        const auto pos = static_cast<std::int32_t>((newest - runStart) % w);
        const float* row = rowOf(newest);
        if (pos != 0 && pos != w - 1 && a - r >= runStart) {
            // Inside a block, the common case: the running extreme and the
            // window's in one pass.
            pickRunningInto<Max>(running.data(), row, suffixFrom(pos + 1), out, end);
            return;
        }
        if (pos == 0) {
            std::copy(row, row + end, running.data());
        } else {
            pickInto<Max>(running.data(), row, end);
        }
        if (pos == w - 1) {
            // The block is complete: its suffix extremes, from its end back.
            const std::int64_t first = newest - (w - 1);
            float* back = suffixFrom(w - 1);
            std::copy(row, row + end, back);
            for (std::int32_t j = w - 2; j >= 1; --j) {
                const float* in = rowOf(first + j);
                float* s = suffixFrom(j);
                pickRows<Max>(in, s + width, s, end);
            }
        }

        if (a - r < runStart) {
            const float* firstRow = rowOf(a - r);
            std::copy(firstRow, firstRow + end, out);
            for (std::int64_t j = -r + 1; j <= r; ++j)
                pickInto<Max>(out, rowOf(a + j), end);
        } else if (pos == w - 1) {
            std::copy(running.data(), running.data() + end, out);
        } else {
            pickRows<Max>(suffixFrom(pos + 1), running.data(), out, end);
        }
    }

private:
    // The block's extremes from its frame j (1 .. w - 1) to its end.
    float* suffixFrom(std::int32_t j) { return suffix.data() + static_cast<std::size_t>(j) * width; }

    std::int32_t r = 0;
    std::int32_t w = 1;
    std::size_t width = 0;
    std::vector<float> suffix, running;
    std::int64_t last = -2;
    std::int64_t runStart = 0;
};

} // namespace ktr
