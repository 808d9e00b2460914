#pragma once
// levinsonDurbin: autocorrelation to linear-prediction coefficients.
//
//   bool ok = levinsonDurbin (r, p, a, scratch);
//
// r holds the p + 1 autocorrelation values r[0] .. r[p]; a receives the p
// coefficients of the predictor x[m] ~ sum_j a[j] x[m - 1 - j], so the
// prediction-error filter is 1, -a[0], ..., -a[p - 1]. scratch is resized to
// p + 1 and used as work space (no allocation once it has grown).
//
// Returns false when the prediction error is not positive (zero, negative or
// NaN) before any step or after the last one: r = {1, 1} with p = 1 computes
// a[0] = 1 and still fails, because its final error is 0. r[0] <= 0 fails at
// once with a all zero; p = 0 with r[0] > 0 succeeds with no coefficient.
// After a failure a keeps the coefficients reached so far. p < 0 fails.
//
//   levinsonDurbinPair (r1, r2, p, a1, a2, scratch1, scratch2, ok1, ok2);
//
// Two independent recursions of the same order run side by side, each with
// exactly the results (coefficients, ok flag) levinsonDurbin gives it alone;
// their two chains of sums overlap, which nearly halves the time of the pair.

#include <cstdint>
#include <vector>

namespace ktr {

bool levinsonDurbin(const double* r, std::int32_t p, double* a, std::vector<double>& scratch);

void levinsonDurbinPair(const double* r1, const double* r2, std::int32_t p, double* a1, double* a2,
                        std::vector<double>& scratch1, std::vector<double>& scratch2, bool& ok1, bool& ok2);

} // namespace ktr
