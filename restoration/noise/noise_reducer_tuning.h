#pragma once
// NoiseReducerTuning: the fixed constants of the spectral noise reducer.
//
// Filled by default member initialisers; the main reducer copies the block
// into its secondary at set-up (all but secondaryEnabled) and the secondary
// then adapts decisionSmoothing to its shorter hop. Nothing else writes it.

#include <cstdint>

namespace ktr {

struct NoiseReducerTuning {
    double levelContrastWeight = 0.409;  // logistic weight of the level above the spectral median
    double snrWeight = 0.0569;           // logistic weight of the level above the noise floor
    double presenceOffset = 3.7725;      // logistic offset
    double frequencySlope = 0.6572;      // logistic term per octave from 1 kHz
    double weighingScale = 0.85;         // offset change per unit of Weighing
    double smoothingBackRate = 0.25;     // frames of time smoothing per unit of Smoothing
    double smoothingFullScale = 4.0;     // Smoothing at which opening and closing are at full strength
    double deviationWeight = 1.0;        // weight of the floor's deviation from its median
    std::int32_t floorMeanRadius = 1;    // half width in bins of the floor's mean over frequency
    double floorFilterHz = 47.0;         // half width of the floor's minimum and maximum filters
    double deviationFullDb = 6.0;        // level above the floor where the deviation is at full weight
    double deviationZeroDb = 10.0;       // level above the floor where the deviation vanishes
    double decisionWeight = 1.0;         // weight of the decision-directed estimate
    double decisionSmoothing = 0.96;     // decision-directed smoothing per main hop
    double decisionJumpFactor = 12.0;    // jump test of the decision-directed estimate
    double gainWeightLowDb = 8.0;        // below: full time smoothing of the gains
    double gainWeightHighDb = 20.0;      // from here: no time smoothing of the gains
    double openLowDb = 8.0;              // below: full mask opening
    double openHighDb = 18.0;            // from here: no mask opening
    bool limitToNeighbours = true;       // cap the smoothed presence by its neighbouring frames
    std::int32_t closeRadius = 1;        // dilation and closing radius per frame unit
    std::int32_t secondaryEnabled = 1;   // create the secondary reducer (not copied)
    double crossoverHz = 2000.0;         // crossover between main and secondary
    std::int32_t secondaryRatio = 4;     // frame-size ratio of the secondary
    double lowBandCapDb = 10.0;          // cap of the noise probability below lowBandCapHz
    double lowBandCapHz = 2000.0;
    std::int32_t trebleLimitToTarget = 1;   // limit the treble boost
    std::int32_t scaleSecondaryDelays = 1;  // secondary frame delays in units of secondaryRatio
    std::int32_t logDomainSmoothing = 1;    // log-domain time smoothing when Noise is below Content
    double smoothingForwardRate = 0.0;      // look-ahead frames of the smoothing per back frame
    std::int32_t changeAdaptive = 1;        // scale the time smoothing by the frame-to-frame change
    double changeScale = 0.08;              // change that gives full smoothing
    double changeFloor = 0.3;               // least smoothing factor
    double backRateFactor = 1.6;            // factor on the back extent when changeAdaptive is set
    double smoothingExtraDb = 20.0;         // widening of the gain-smoothing range above Smoothing 6
    double noisePowerFactor = 3.2;          // noise floor (dB) to noise power
};

} // namespace ktr
