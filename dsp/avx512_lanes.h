#pragma once
// Pass planning of the 512-bit kernels that compute eight outputs per
// register, each output from its position alone.
//
//   avx512::coverInEights (count, pass);   count >= 8
//       calls pass (starts) with starts an array of 1 to 8 first outputs,
//       one register of eight outputs each, so that [0, count) is covered:
//       sixty-four outputs per call where there are, then thirty-two; the
//       outputs past the last whole thirty-two ride along with that block
//       in eights, the last eight ending at count (recomputing a few with
//       the same bits), instead of a long chain of additions each.
//
// Both the planner and the pass are always inlined into one kernel built
// for cpuHasAvx512() (dsp/cpu_features.h), so no 512-bit value is passed
// through memory (64-bit Windows aligns the stack to 16 bytes only).

#include "dsp/cpu_features.h"

#include <cstdint>

namespace ktr::avx512 {

// The pass over the first kSums of the starts.
template <int kSums, class Pass>
__attribute__((KTR_TARGET_AVX512, always_inline)) inline void passFirst(const Pass& pass,
                                                                        const std::int32_t* starts)
{
    std::int32_t some[kSums];
    for (int s = 0; s < kSums; ++s) some[s] = starts[s];
    pass(some);
}

template <class Pass>
__attribute__((KTR_TARGET_AVX512, always_inline)) inline void coverInEights(std::int32_t count,
                                                                            const Pass& pass)
{
    const std::int32_t tail = count % 32;
    const std::int32_t whole = count - tail;
    const std::int32_t alone = tail > 0 && whole >= 32 ? whole - 32 : whole;
    std::int32_t i = 0;
    for (; i + 64 <= alone; i += 64) {
        const std::int32_t starts[8] = {i, i + 8, i + 16, i + 24, i + 32, i + 40, i + 48, i + 56};
        pass(starts);
    }
    for (; i < alone; i += 32) {
        const std::int32_t starts[4] = {i, i + 8, i + 16, i + 24};
        pass(starts);
    }
    if (tail == 0) return;
    std::int32_t starts[8];
    int n = 0;
    for (; i < whole; i += 8) starts[n++] = i;
    for (; i + 8 < count; i += 8) starts[n++] = i;
    starts[n++] = count - 8;
    switch (n) {
    case 1:
        passFirst<1>(pass, starts);
        break;
    case 2:
        passFirst<2>(pass, starts);
        break;
    case 3:
        passFirst<3>(pass, starts);
        break;
    case 4:
        passFirst<4>(pass, starts);
        break;
    case 5:
        passFirst<5>(pass, starts);
        break;
    case 6:
        passFirst<6>(pass, starts);
        break;
    case 7:
        passFirst<7>(pass, starts);
        break;
    default:
        pass(starts);
        break;
    }
}

} // namespace ktr::avx512
