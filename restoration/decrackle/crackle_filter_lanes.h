#pragma once
// Four-lane forms of DeCrackle's zero-phase filter passes: the 2 kHz
// high-pass and the two band cascades (1 kHz high-pass then 4 kHz low-pass;
// 500 Hz high-pass then 2 kHz low-pass) in the lanes of 256-bit registers.
//
//   CrackleLaneTable t = makeCrackleLaneTable (high, midHigh, lowHigh, midLow, lowLow)
//       the sections' coefficients laid out for the passes' lanes
//   crackleForwardLanes (t, state, x, from, n, hp, mf, lf)
//       x[from .. n) through the three filters from `state` (updated), into
//       hp, mf and lf at the same positions
//   crackleBackwardLanes (t, hp, mf, lf, n, headX, headLength, headHp, headMf, headLf, next)
//       hp, mf and lf [0 .. n) through the same filters backward from zero
//       state, in place; beside it headX[0 .. headLength) forward from zero
//       state into headHp, headMf and headLf, ending in `next`
//
// Each lane takes Biquad::process's operations in its order, without fused
// operations, so every value has the bits of plain sections run one after
// the other. Call the passes only when cpuHasAvx() (dsp/cpu_features.h).

#include "dsp/biquad.h"

#include <cstdint>

namespace ktr {

// The running states of the five sections: the 2 kHz high-pass, the band
// high-passes (1 kHz, 500 Hz) and the band low-passes (4 kHz, 2 kHz).
struct CrackleFilterStates {
    double z1[5] = {};
    double z2[5] = {};
};

// Per pass register: b0, b1, b2, a1, a2, each in four lanes (0 in unused lanes).
struct CrackleLaneTable {
    double forwardFirst[20];  // high, midHigh, lowHigh, -
    double forwardSecond[20]; // -, midLow, lowLow, -
    double backward[20];      // high, midHigh, lowHigh, -
    double headFirst[20];     // midHigh, high, -, lowHigh
    double lowpasses[20];     // midLow (head), midLow, lowLow, lowLow (head)
};

CrackleLaneTable makeCrackleLaneTable(const Biquad& high, const Biquad& midHigh, const Biquad& lowHigh,
                                      const Biquad& midLow, const Biquad& lowLow);

void crackleForwardLanes(const CrackleLaneTable& t, CrackleFilterStates& state, const double* x,
                         std::int64_t from, std::int64_t n, double* hp, double* mf, double* lf);

void crackleBackwardLanes(const CrackleLaneTable& t, double* hp, double* mf, double* lf, std::int64_t n,
                          const double* headX, std::int64_t headLength, double* headHp, double* headMf,
                          double* headLf, CrackleFilterStates& next);

} // namespace ktr
