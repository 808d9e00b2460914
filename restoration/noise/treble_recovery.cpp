// NoiseReducer treble recovery: running powers of the input, the noise and
// the output per bin, and a boost above Recovery Above towards the match
// target, resynthesised by overlap-add into the treble ring.

#include "restoration/noise/noise_reducer.h"

#include "dsp/cpu_features.h"
#include "dsp/exp_lanes.h"
#include "restoration/noise/band_ratios_avx.h"
#include "restoration/noise/db_to_gain.h"
#include "restoration/noise/wide_pass.h"

#include <algorithm>
#include <cmath>

namespace ktr {

namespace {

constexpr double kPi = 3.14159265358979323846;

// sums[k][i + 1] := sums[k][i] + values[k][i], from sums[k][0] = 0, for the
// three rows at once: each row's additions in order, the three chains
// side by side.
void prefixSums(const double* const values[3], double* const sums[3], std::int32_t count)
{
    double a = 0.0, b = 0.0, c = 0.0;
    sums[0][0] = a;
    sums[1][0] = b;
    sums[2][0] = c;
    for (std::int32_t i = 0; i < count; ++i) {
        a += values[0][i];
        b += values[1][i];
        c += values[2][i];
        sums[0][i + 1] = a;
        sums[1][i + 1] = b;
        sums[2][i + 1] = c;
    }
}

// A setting clamped to its range; not a number counts as the low end.
double clampOrLow(float value, double low, double high)
{
    return value == value ? std::clamp(static_cast<double>(value), low, high) : low;
}

} // namespace

void NoiseReducer::recoverTreble(std::int64_t u, const Complex* row)
{
    const size_t r = rowOf(u);
    const float* power = powerHistory.data() + r;
    const float* floorRow = floorHistory.data() + r;
    const double c = dbToGain(settings.contentDb);
    const double c2 = dbToPowerGain(settings.contentDb);
    const double g = dbToGain(settings.noiseDb);

    ++trebleFrames;
    const double a = std::min(trebleDecay, 1.0 - 1.0 / static_cast<double>(trebleFrames));
    // The floor powers first (cached per bin), so that the running powers
    // update in a pass that vectorises (in AVX lanes where the processor has
    // them).
    const double* floorLinear = floorPower.powers(floorRow, powerEnd);
    // Each bin's output gain m, kept for the boost below.
    double* mix = trebleMix.data();
    runWide([fraction = noiseFraction.data(), power, floorLinear, mix, in = inputPower.data(),
             noise = noisePower.data(), out = outputPower.data(), a, c, g,
             noiseFactor = tuning.noisePowerFactor, end = powerEnd]() __attribute__((always_inline)) {
        const float* const fractions = fraction;
        const float* const powers = power;
        const double* const floors = floorLinear;
        double* const gains = mix;
        double* const inputs = in;
        double* const noises = noise;
        double* const outputs = out;
        const double decay = a, content = c, noiseGain = g, factor = noiseFactor;
        const std::int32_t count = end;
        for (std::int32_t i = 0; i < count; ++i) {
            const double gi = fractions[i];
            const double m = (1.0 - gi) * content + gi * noiseGain;
            gains[i] = m;
            const double p = powers[i];
            inputs[i] = decay * inputs[i] + (1.0 - decay) * p;
            noises[i] = decay * noises[i] + (1.0 - decay) * factor * floors[i];
            outputs[i] = decay * outputs[i] + (1.0 - decay) * m * m * p;
        }
    });

    const double pct = clampOrLow(settings.trebleRecoveryPercent, 0.0, 200.0);
    const double lambda = pct / 100.0;
    if (lambda <= 0.0)
        return;

    const double* const powers[3] = {inputPower.data(), noisePower.data(), outputPower.data()};
    double* const sums[3] = {inputPowerSum.data(), noisePowerSum.data(), outputPowerSum.data()};
    prefixSums(powers, sums, powerEnd);
    const double mt = clampOrLow(settings.matchTargetPercent, 0.0, 100.0) / 100.0;
    const double above = clampOrLow(settings.recoveryAboveHz, 500.0, 8000.0);
    const double cap = std::pow(10.0, trebleMaxBoostDb / 10.0);
    // The ramp rho over the half octave below Recovery Above, per bin (0
    // from half an octave below down); it changes only with the setting.
    if (!(above == trebleRampAbove)) {
        const double octave = std::log2(above);
        trebleRampFirst = bins;
        for (std::int32_t i = bins - 1; i >= 0; --i) {
            const double delta = binOctave[i] - octave;
            trebleRamp[i] = delta <= -0.5  ? 0.0
                            : delta >= 0.0 ? 1.0
                                           : 0.5 - 0.5 * std::cos(2.0 * kPi * delta + kPi);
            if (!(trebleRamp[i] <= 0.0))
                trebleRampFirst = i;
        }
        trebleRampAbove = above;
    }
    const double* ramp = trebleRamp.data();
    const bool limitToTarget = tuning.trebleLimitToTarget != 0;

    // Per bin of the placed range: the band ratio limited to [1, cap] (eight
    // bins at a time in AVX-512 lanes, then four in AVX2 lanes, where the
    // processor has them), then the boosts and the gain each adds, in place
    // of its m.
    // Bins below the ramp add nothing, so their ratios are not needed.
    const std::int32_t first = std::max(placedFirst(), trebleRampFirst);
    const std::int32_t past = placedPast();
    double* limit = trebleLimit.data();
    const BandRatioInputs bands{bandLow.data(),
                                bandHigh.data(),
                                inputPowerSum.data(),
                                noisePowerSum.data(),
                                outputPowerSum.data(),
                                static_cast<std::int32_t>(outputPowerSum.size()),
                                c2,
                                mt,
                                cap};
    static const bool useAvx512 = cpuHasAvx512();
    static const bool useAvx2 = cpuHasAvx2();
    std::int32_t i = useAvx512 ? limitedBandRatiosAvx512(bands, first, past, limit) : first;
    for (i = useAvx2 ? limitedBandRatiosAvx2(bands, i, past, limit) : i; i < past; ++i)
        limit[i] = limitedBandRatio(bands, i);
    // The boosts' exponents first, then the powers of 10 in one call. A
    // ratio limited to 1 boosts by exactly 1 (10^0 and 1^y are exact), so
    // its logarithm is skipped; bins off the ramp take 10^0 too, unused.
    double* exponent = trebleExponent.data();
    double* boosts = trebleBoost.data();
    for (std::int32_t i = first; i < past; ++i) {
        const double rho = ramp[i];
        const double limited = limit[i];
        exponent[i] = rho <= 0.0 || limited == 1.0 ? 0.0 : std::log10(limited) * pct * 0.005 * rho;
    }
    if (first < past)
        tenPowerLanes(exponent + first, past - first, boosts + first);
    for (std::int32_t i = first; i < past; ++i) {
        const double rho = ramp[i];
        if (rho <= 0.0)
            continue;
        const double limited = limit[i];
        const bool unity = limited == 1.0;
        const double boost = boosts[i];
        const double m = mix[i];
        double added;
        if (limitToTarget) {
            const double ceiling =
                lambda > 1.0 && !unity ? std::pow(limited, 0.5 * (lambda - 1.0) * rho) : 1.0;
            added = std::min(boost * m, std::max(ceiling, m)) - m;
        } else {
            added = (boost - 1.0) * m;
        }
        mix[i] = added;
    }

    const bool placed = placeWeighted([&](std::int32_t i) -> Complex {
        if (ramp[i] <= 0.0)
            return {};
        return row[i] * mix[i];
    });
    overlapAddWeighted(u, trebleRing, placed);
}

} // namespace ktr
