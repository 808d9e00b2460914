#pragma once
// ringSymmetricFir: symmetricFir (dsp/symmetric_fir.h) from one sample ring
// into another, by running position.
//
//   ringSymmetricFir (taps, halfLength, step, input, inputMask, from,
//                     output, outputMask, first, count, inputScratch,
//                     outputScratch)
//       output position first + l := the filter at input positions
//       from + step * l .. from + step * l + 2 * halfLength, for l < count
//       (negative positions read 0.0). Rings are read and written in place
//       where the span neither wraps nor starts before 0, else through the
//       scratch vectors (which only grow). The same bits either way.

#include <cstdint>
#include <vector>

namespace ktr {

void ringSymmetricFir(const std::vector<double>& taps, std::int32_t halfLength, std::int32_t step,
                      const std::vector<double>& input, std::int64_t inputMask, std::int64_t from,
                      std::vector<double>& output, std::int64_t outputMask, std::int64_t first, std::int32_t count,
                      std::vector<double>& inputScratch, std::vector<double>& outputScratch);

} // namespace ktr
