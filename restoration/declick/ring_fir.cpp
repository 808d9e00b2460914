/*
 * Filters a stretch of one ring into another along one of two routes. Decimating on a CPU with AVX
 * first sorts the input into its step phases; otherwise the input stays in sample order. On both
 * routes input and output are tested separately, so a wrap in one ring leaves the other free to be
 * used in place.
 */
#include "restoration/declick/ring_fir.h"

#include "restoration/declick/ring_span.h"
#include "restoration/declick/scratch_size.h"

#include "dsp/cpu_features.h"
#include "dsp/symmetric_fir.h"

#include <algorithm>

namespace ktr {

void ringSymmetricFir(const std::vector<double>& taps, std::int32_t halfLength, std::int32_t step,
                      const std::vector<double>& input, std::int64_t inputMask, std::int64_t from,
                      std::vector<double>& output, std::int64_t outputMask, std::int64_t first, std::int32_t count,
                      std::vector<double>& inputScratch, std::vector<double>& outputScratch)
{
    // From the first input of the first output to the last input of the last: step 4, count 3 and
    // halfLength 5 give 4 * 2 + 10 + 1 = 19.
    const std::int64_t span = static_cast<std::int64_t>(step) * (count - 1) + 2 * halfLength + 1;
    static const bool phased = cpuHasAvx();
    if (step > 1 && phased) {
        // Decimating: the span split into its step phases, so the outputs of
        // a tap read neighbouring values.
        const std::int64_t phaseLength = (span + step - 1) / step;
        growTo(inputScratch, static_cast<std::size_t>(step * phaseLength));
        double* phases = inputScratch.data();
        const double* in = ringStretch(input, inputMask, from, span);
        if (in != nullptr) {
            stridePhases(in, span, step, phaseLength, phases);
        } else {
            for (std::int32_t r = 0; r < step; ++r) {
                double* phase = phases + r * phaseLength;
                // Inputs that fall in phase r. With span 19 and step 4, phases 0 to 2 hold 5
                // values and phase 3 holds 4.
                const std::int64_t filled = (span - r + step - 1) / step;
                for (std::int64_t m = 0; m < filled; ++m) {
                    const std::int64_t x = from + m * step + r;
                    // The test comes before the mask, which would turn a negative position into a
                    // valid slot holding some other sample.
                    phase[m] = x < 0 ? 0.0 : input[static_cast<std::size_t>(x & inputMask)];
                }
                // The scratch keeps values from earlier calls, so the unfilled end of a shorter
                // phase is cleared.
                std::fill(phase + filled, phase + phaseLength, 0.0);
            }
        }
        double* out = ringStretch(output, outputMask, first, count);
        if (out != nullptr) {
            symmetricFirPhases(taps.data(), halfLength, phases, phaseLength, step, out, count);
            return;
        }
        growTo(outputScratch, static_cast<std::size_t>(count));
        symmetricFirPhases(taps.data(), halfLength, phases, phaseLength, step, outputScratch.data(), count);
        // Masking each position carries the copy over the ring's end: mask 7, first 6 and count 4
        // write slots 6, 7, 0, 1.
        for (std::int32_t l = 0; l < count; ++l)
            output[static_cast<std::size_t>((first + l) & outputMask)] = outputScratch[static_cast<std::size_t>(l)];
        return;
    }
    const double* in = ringStretch(input, inputMask, from, span);
    if (in == nullptr) {
        growTo(inputScratch, static_cast<std::size_t>(span));
        for (std::int64_t j = 0; j < span; ++j) {
            const std::int64_t x = from + j;
            inputScratch[static_cast<std::size_t>(j)] = x < 0 ? 0.0 : input[static_cast<std::size_t>(x & inputMask)];
        }
        in = inputScratch.data();
    }
    // Tested only now, because the input may already be in its scratch; the output needs a
    // separate one, as the filter still reads the first.
    double* out = ringStretch(output, outputMask, first, count);
    if (out != nullptr) {
        symmetricFir(taps.data(), halfLength, in, out, count, step);
        return;
    }
    growTo(outputScratch, static_cast<std::size_t>(count));
    symmetricFir(taps.data(), halfLength, in, outputScratch.data(), count, step);
    for (std::int32_t l = 0; l < count; ++l)
        output[static_cast<std::size_t>((first + l) & outputMask)] = outputScratch[static_cast<std::size_t>(l)];
}

} // namespace ktr
