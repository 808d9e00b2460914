#pragma once
// EngineSettings: the 29 parameters in engine units, as the stages read them.
//
// A plain record of fixed-width fields copied by value. The default-constructed
// record holds exactly what the default normalized parameter values convert to
// (see parameter_conversion.h). DeClickSettings and NoiseReductionSettings are
// records of their own so that they can be handed to their stage as one block.

#include <cstdint>

namespace ktr {

struct DeClickSettings {
    bool on = true;
    float threshold = 5.0f;        // 0..10
    float freqShift = 0.0f;        // -10..10
    float clickSizeMs = 0.0f;      // 0..4 ms
    std::int32_t singleBand = 0;   // 0 multi-band, 1 single-band
    float transientsDb = 0.0f;     // 0..5 dB transient emphasis
    float protect = 5.0f;          // 0..10
    bool extraPrecision = false;

    bool operator==(const DeClickSettings&) const = default;
};

struct NoiseReductionSettings {
    bool on = false;
    float contentDb = 0.0f;              // -10..10 dB
    float noiseDb = 0.0f;                // -10..10 dB
    float transientsDb = 0.0f;           // -10..10 dB
    bool transientDivider = true;
    float weighing = 0.0f;               // -5..5
    float smoothing = 0.0f;              // 0..10
    float trebleRecoveryPercent = 0.0f;  // 0..200 %
    float recoveryAboveHz = 1000.0f;     // 500..8000 Hz
    float matchTargetPercent = 0.0f;     // 0..100 %
    float lowpassHz = 0.0f;              // 2000..20000 Hz, 0 = off

    bool operator==(const NoiseReductionSettings&) const = default;
};

struct EngineSettings {
    float deCrackleThreshold = 10.5f;    // 1..20 scale
    float clickType = 5.0f;              // always 5
    float deCrackleClickSizeMs = 2.0f;   // 0.1..3.0 ms
    std::int32_t noiseLevel = 1;         // 0 low, 1 medium, 2 high
    bool includeDeRumble = true;
    bool invertOutput = false;
    bool protectTransients = true;
    float affectAboveHz = 20.0f;         // 20..8000 Hz
    bool bypass = false;
    bool deCrackleOn = true;
    DeClickSettings deClick;
    NoiseReductionSettings noiseReduction;

    bool operator==(const EngineSettings&) const = default;
};

} // namespace ktr
