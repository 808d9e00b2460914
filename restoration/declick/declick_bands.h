#pragma once
// The DeClick stage's analysis bands.
//
// DetectionBand: a decimated copy of the detection input, its linear-
// prediction error envelope, the envelope's running RMS and the envelope
// divided by a robust RMS (normalizedRing). Rings are indexed by decimated
// positions masked by their own length - 1.
//
// LevelBand: a band-pass copy of the detection input, its short-window dB
// level and two slowly moving floors of it, the second after peaks were cut
// down to 6 dB above the first. bandRing and levelDb are indexed by sample
// positions, the block rings by 16-sample blocks, each with its own mask.

#include <cstdint>
#include <vector>

namespace ktr {

struct DetectionBand {
    std::int32_t decimation = 1;
    std::int32_t lpcOrder = 32;
    std::int32_t windowLength = 2048;
    std::int32_t rmsLength = 1920;
    std::int32_t joinGap = 28;
    std::int32_t firHalfLength = 0;
    double shiftWeight = 0.0;
    double gain = 1.0;
    double maxRunLength = 0.0;
    bool lowFrequency = false;
    std::vector<double> decimationFir;
    std::vector<double> decimatedRing;
    std::vector<double> errorRing;
    std::vector<double> rmsRing;
    std::vector<float> normalizedRing;
    std::int64_t decimatedPosition = 0;
    std::int64_t windowIndex = 0;
    std::int64_t errorEnd = 0;
    std::int64_t rmsEnd = 0;
    std::int64_t normalizedEnd = 0;
};

struct LevelBand {
    std::int32_t firHalfLength = 8;
    std::int32_t levelWindow = 1;
    double offsetDb = 0.0;
    std::vector<double> bandPassFir;
    std::vector<double> bandRing;
    std::vector<double> blockMeans;
    std::vector<double> floorTrack;
    std::vector<double> clippedMeans;
    std::vector<double> floor;
    std::vector<float> levelDb;
    std::int64_t filteredEnd = 0;
    std::int64_t levelEnd = 0;
    std::int64_t blockMeanCount = 0;
    std::int64_t floorTrackEnd = 0;
    std::int64_t clippedMeanCount = 0;
    std::int64_t floorEnd = 0;
};

} // namespace ktr
