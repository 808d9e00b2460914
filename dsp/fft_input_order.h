#pragma once
// FftInputOrder: writing a transform's input where the butterflies want it.
//
//   FftInputOrder order (plan);
//   data[order (k)] = value of natural index k;   for every k < plan.size
//   order.transform (plan, data, inverse);
//
// In plain mode (plan.reversal filled) order(k) is the bit reversal of k and
// transform runs the butterflies alone, so the permutation pass of execute
// is saved; in tiled mode order(k) is k and transform is execute. Either way
// the result is execute's on the natural-order input, bit for bit. Every
// position must be written (zeros included) before transform.
// transformFor (plan, data, inverse, first, needed) is the same for a
// caller that reads only the outputs first .. first + needed - 1 (cyclic;
// see FftPlan::executeFor): the others hold arbitrary values.

#include "dsp/fft_plan.h"

#include <complex>
#include <cstdint>
#include <vector>

namespace ktr {

struct FftInputOrder {
    const std::int32_t* reversal;

    explicit FftInputOrder(const FftPlan& plan) : reversal(plan.reversal.empty() ? nullptr : plan.reversal.data()) {}

    std::int32_t operator()(std::int32_t k) const { return reversal != nullptr ? reversal[k] : k; }

    template <typename Allocator>
    void transform(FftPlan& plan, std::vector<std::complex<double>, Allocator>& data, bool inverse) const
    {
        transformFor(plan, data, inverse, 0, plan.size);
    }

    template <typename Allocator>
    void transformFor(FftPlan& plan, std::vector<std::complex<double>, Allocator>& data, bool inverse,
                      std::int32_t first, std::int32_t needed) const
    {
        if (reversal != nullptr)
            plan.runButterfliesFor(data.data(), inverse, first, needed);
        else
            plan.executeFor(data, inverse, first, needed);
    }
};

} // namespace ktr
