#pragma once
// DeCrackleTuning: the fixed tuning of crackle detection and removal, and
// kCrackleThresholdRemap, the curve that spreads the Threshold setting over
// the useful range of the normalised detector. Nothing changes them at run
// time; they are members so that a test can take another path.

#include <cstdint>

namespace ktr {

inline constexpr double kCrackleThresholdRemap[11] = {-6.2, -2.45, 1.31, 3.18, 5.36, 7.12,
                                                      8.34, 9.0,   9.55, 9.86, 10.17};

struct DeCrackleTuning {
    double coreMaxMs = 0.5;        // main-detector crackles up to this wide get an interpolated core
    double corePadMs = 0.05;       // core margin on each side (at least 1 sample)
    double coreExcitation = 0.8;   // excitation factor of the core interpolation
    double thresholdScale = 3.5;   // factor of the detection threshold; the extent level is half of it
    double thresholdSlope = 0.084; // exponent slope of the detection threshold
    double widthAtTypeA = 2.0;     // detector widths in samples at 96 kHz, by click type
    double widthAtTypeE = 1.6;
    double widthAtTypeH = 0.8;
    double widthClassScale = 3.5;  // factor on the extent when choosing the removal size
    double widthClassOffset = 0.0; // detector widths subtracted from the extent before that
    double keepExponent = 4.0;     // kept fraction = band power ratio ^ (keepExponent / 2)
    double minKeepLow = 0.1;       // least kept fraction, bands starting below 8 kHz
    double minKeepHigh = 0.1;      // least kept fraction, the other bands
    bool useThresholdRemap = true;
    double lowNoiseFloorFactor = 1.0;    // Noise Level Low: factor on the band floor
    double mediumNoiseFloorFactor = 3.0; // Noise Level Medium
    double lowNoiseMinDepth = 0.6;       // Noise Level Low: least fraction of the attenuation applied
    double mediumNoiseMinDepth = 0.8;    // Noise Level Medium
    std::int32_t referenceMode = 0;      // 0: median of the four neighbours, else the larger side mean
    std::int32_t transientSkip = 1;      // 1: Protect Transients skips onset crackles; 0: softens removal
    double crackleOnsetRiseDb = 2.0;
    double crackleOnsetMarginDb = 8.0;
    double crackleOnsetBeforeMs = 30.0;
    double crackleOnsetAfterMs = 20.0;
    std::int32_t bandDetectors = 1; // 1: also the 1-4 kHz and 0.5-2 kHz detectors
    double midBandWidthFactor = 2.0;
    double lowBandWidthFactor = 4.0;
    double midBandGain = 1.0;
    double lowBandGain = 1.0;
    double onsetProtectMaxHz = 2000.0; // spectral onset softening: bins below this
    double onsetRatioStart = 1.05;
    double onsetRatioFull = 1.4;
    double onsetHighFactor = 0.0; // softening factor at 3 kHz and above
    bool periodicityCheck = true;
    double periodicMinCorrelation = 0.85;
    double periodicMaxRatio = 2.5;
    double periodicMinLagMs = 0.5;
    double periodicMaxLagMs = 12.5;
    double periodicPadMs = 0.25;
    double periodicMinSpanMs = 1.0;
};

} // namespace ktr
