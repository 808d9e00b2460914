// The excitation of a gap repair: its level from the prediction errors of the
// surroundings, and its seeded noise filtered into the second right-hand side.

#include "restoration/declick/declicker.h"

#include "restoration/declick/gap_repair_constants.h"
#include "restoration/declick/ring_span.h"
#include "restoration/declick/sparse_fir.h"
#include "restoration/seeded_noise.h"

#include <algorithm>
#include <cmath>

namespace ktr {

namespace {

using gap_repair::at;
using gap_repair::kMedianToMeanSquare;
using gap_repair::kMinRobustValues;

} // namespace

double DeClicker::robustResidualVariance(std::int64_t start, std::int64_t end, const std::vector<double>& polynomial)
{
    const std::int32_t p = static_cast<std::int32_t>(polynomial.size()) - 1;
    const std::int64_t span = std::max<std::int64_t>(std::lround(robustContextMs * 0.001 * sampleRate), 32);
    const std::int64_t oldest = written - historyLength + 1;
    const std::int64_t lowest = oldest < 0 ? p : oldest + p;

    const double* a = polynomial.data();
    tapIndices.resize(at(p) + 1);
    const std::int32_t tapCount = listNonzeroTaps(a, p + 1, tapIndices.data());

    // Errors before the gap, and after it from end + p on, so that none
    // involves a gap sample.
    const std::int64_t ranges[2][2] = {{std::max(start - span, lowest), start},
                                       {end + p, std::min(written, end + p + span)}};
    squaredErrors.clear();
    for (const auto& range : ranges) {
        const std::int64_t count = range[1] - range[0];
        if (count <= 0)
            continue;
        knownSamples.resize(at(count) + at(p));
        copyRingSpan(processedRing, ringMask, range[0] - p, count + p, knownSamples.data());
        arResidual.resize(at(count));
        applySparseFir(a, tapIndices.data(), tapCount, knownSamples.data() + p, -1, arResidual.data(),
                       static_cast<std::int32_t>(count));
        for (std::int64_t i = 0; i < count; ++i)
            squaredErrors.push_back(arResidual[at(i)] * arResidual[at(i)]);
    }

    const std::size_t count = squaredErrors.size();
    if (count < kMinRobustValues)
        return -1.0;
    // The upper median for an even count.
    const auto middle = squaredErrors.begin() + static_cast<std::ptrdiff_t>(count / 2);
    std::nth_element(squaredErrors.begin(), middle, squaredErrors.end());
    return *middle * kMedianToMeanSquare;
}

void DeClicker::makeExcitationNoise(std::int64_t start, std::int64_t end, const std::vector<double>& polynomial,
                                    double sigma)
{
    const std::int32_t p = static_cast<std::int32_t>(polynomial.size()) - 1;
    const std::int32_t n = static_cast<std::int32_t>(end - start);
    const std::int32_t m = n + p;

    // Seeded from the start alone: repeating a repair repeats its noise.
    std::uint64_t state = repairSeed(start);
    rawNoise.resize(at(m));
    fillGaussianNoise(state, sigma, rawNoise.data(), m);

    const double* a = polynomial.data();
    tapIndices.resize(at(p) + 1);
    const std::int32_t tapCount = listNonzeroTaps(a, p + 1, tapIndices.data());
    rightHandSides.resize(2 * at(n));
    applySparseFir(a, tapIndices.data(), tapCount, rawNoise.data(), +1, rightHandSides.data() + n, n);
}

} // namespace ktr
