#pragma once
// CrackleGeometry: the DeCrackle lengths derived from the sample rate.
//
//   CrackleGeometry g = crackleGeometryFor (rate);
//
//   unit           h, the peak neighbourhood and the removal size step
//   maxHalfWidth   6 h, the widest removal
//   fftLength      the longest removal transform (a power of two >= 24 h)
//   hop            samples between two analysed blocks
//   normHalfWidth  half-width of the detector's local RMS (about 21 ms)
//   span           block samples needed on each side of a hop: the RMS
//                  reach or the removal's reach of two neighbour windows
//   delay          hop + maxHalfWidth + span: a repaired sample is read out
//                  only after every block that can touch it has run
//
// A default-constructed geometry holds the values used before any set-up
// (96 kHz sizes with delay 0).

#include <cstdint>

namespace ktr {

struct CrackleGeometry {
    std::int32_t unit = 42;
    std::int32_t maxHalfWidth = 252;
    std::int32_t fftLength = 1024;
    std::int32_t hop = 2048;
    std::int32_t normHalfWidth = 2048;
    std::int32_t span = 4096;
    std::int32_t delay = 0;
};

CrackleGeometry crackleGeometryFor(double rate);

} // namespace ktr
