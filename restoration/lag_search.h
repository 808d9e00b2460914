#pragma once
// Periodic-lag search records shared by the click and crackle stages.
//
//   LagSearchResult      the best lag's normalised correlation and residual
//                        ratio; {0, 1e9} when no lag was found
//   LagSearchWorkspace   the search's work vectors and transform plan; each
//                        stage keeps its own. Default-constructed empty, moved
//                        (never copied); the search sizes and fills it.

#include "dsp/fft_plan.h"

#include <complex>
#include <vector>

namespace ktr {

struct LagSearchResult {
    double correlation = 0.0;
    double ratio = 1e9;
};

struct LagSearchWorkspace {
    std::vector<double> samples;
    std::vector<double> energies;
    std::vector<double> sideResiduals;
    std::vector<std::complex<double>> transform;
    std::vector<std::complex<double>> crossSpectrum;
    FftPlan plan;
};

} // namespace ktr
