#pragma once
// A slow, plain reference of the transient extractor, for comparison with the
// real one: the whole signal in memory, every frame kept, a direct discrete
// Fourier transform, the temporal median by sorting each bin's window and the
// frequency median by sorting each neighbourhood. It always analyses (like
// the extractor with `forced` set) and computes only the transient component;
// the delayed and emphasised outputs follow from it.
//
//   referenceTransient (input, rate, delay, maskOffsets)
//       the transient output for every input sample, the output delayed by
//       `delay` samples (0 before). maskOffsets, when given, replaces the
//       mask offset c of the two resolutions.

#include <cstdint>
#include <vector>

namespace ktr::test {

std::vector<double> referenceTransient(const std::vector<double>& input, double rate, std::int32_t delay,
                                       const double* maskOffsets = nullptr);

} // namespace ktr::test
