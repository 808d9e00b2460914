#pragma once
// solveCrackleCore: autoregressive interpolation of a short gap, for the
// core of a narrow crackle.
//
//   bool ok = solveCrackleCore (x, gapOffset, gapLength, order, context,
//                               excitation, seed, out, ws);
//
// x holds the gap [gapOffset, gapOffset + gapLength) with at least `context`
// samples on each side. The model comes from the Hann-windowed contexts
// right before and after the gap (autocorrelation of both summed, lag 0
// times 1.00001, Levinson-Durbin); the gap is the least-squares solution of
// the prediction-error filter's equations, driven by Gaussian excitation of
// the model's residual level times `excitation`, seeded from `seed` so the
// same input always gives the same bits. out receives gapLength values.
// Fails (false) on an empty gap, order <= 0, context < order + 2, a silent
// context, a failed recursion or a failed Toeplitz solve.
//
// CrackleRepairWorkspace holds every work vector; reserve() sizes them for
// the largest gap and order, after which a solve allocates nothing.
// prepareWindow (c) keeps the Hann window of context length c computed once
// (set-up only); a solve with another length computes its window in place.

#include <cstdint>
#include <vector>

namespace ktr {

struct CrackleRepairWorkspace {
    std::vector<double> autocorrelation;
    std::vector<double> window;
    std::vector<double> segment; // the windowed contexts, left then right
    std::vector<double> coefficients;
    std::vector<double> polynomial;
    std::vector<double> residual;
    std::vector<double> noise;
    std::vector<double> rightHandSide;
    std::vector<double> toeplitzColumn;
    std::vector<double> solverScratchF;
    std::vector<double> solverScratchG;
    // hannByLength[c]: the symmetric Hann window of c, for the prepared c.
    std::vector<std::vector<double>> hannByLength;

    void reserve(std::int32_t maxGap, std::int32_t maxOrder, std::int32_t maxContext);
    void prepareWindow(std::int32_t context);
};

bool solveCrackleCore(const double* x, std::int32_t gapOffset, std::int32_t gapLength, std::int32_t order,
                      std::int32_t context, double excitation, std::int64_t seed, std::vector<double>& out,
                      CrackleRepairWorkspace& ws);

} // namespace ktr
