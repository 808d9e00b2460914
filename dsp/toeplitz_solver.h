#pragma once
// Solvers for symmetric Toeplitz systems T x = b, T[i][j] = t[|i - j|], by
// the Levinson recursion (about 2 n^2 multiply-adds).
//
//   bool ok = solveToeplitz (t, n, b, x, f, g);
//   bool ok = solveToeplitzTwoRhs (t, n, b1, b2, x1, x2, f, g);
//
// t, b, b1, b2 hold n values; x, x1, x2 receive n values. f and g are work
// vectors, resized to n (no allocation once they have grown). The two
// right-hand-side form runs the recursion once and gives the same solutions
// as two single calls. Zero row values beyond the last nonzero one (a
// banded system, as an AR model's autocorrelation gives) are skipped, with
// the same bits as summing their zero products.
//
// Returns false, with x holding a partial solution the caller must not use,
// when t[0] is not positive, when a squared reflection term is not below 1
// (a singular or indefinite matrix), when n <= 0, or when the solution is
// not finite. Every test is written so that NaN input fails.

#include <cstdint>
#include <vector>

namespace ktr {

bool solveToeplitz(const double* t, std::int32_t n, const double* b, double* x,
                   std::vector<double>& f, std::vector<double>& g);

bool solveToeplitzTwoRhs(const double* t, std::int32_t n, const double* b1, const double* b2,
                         double* x1, double* x2, std::vector<double>& f, std::vector<double>& g);

} // namespace ktr
