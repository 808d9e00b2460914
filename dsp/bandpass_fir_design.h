#pragma once
// designBandpassFir: linear-phase FIR design by the Kaiser-windowed sinc.
//
//   std::vector<double> h = designBandpassFir (taps, bands, beta);
//
// Each band {lo, hi} gives its edges as fractions of the Nyquist frequency
// (0 = DC, 1 = half the sample rate). The ideal response is the sum of the
// bands' ideal band-passes; it is windowed by a Kaiser window of shape beta
// (5 and 6 in the stages) and normalised to unit gain at one frequency of
// the first band: DC when it starts at 0, Nyquist when it ends at 1, its
// centre otherwise. taps should be odd (2 half + 1) for a whole-sample delay
// of half. taps <= 0 gives an empty vector; no band gives all zeros.
// Allocates the result: a set-up call.

#include <cstdint>
#include <vector>

namespace ktr {

struct FirBand {
    double lo = 0.0;
    double hi = 0.0;
};

std::vector<double> designBandpassFir(std::int32_t taps, const std::vector<FirBand>& bands,
                                      double beta);

} // namespace ktr
