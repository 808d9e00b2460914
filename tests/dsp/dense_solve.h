/*
 * Solves a dense linear system by elimination and back substitution, and builds symmetric Toeplitz
 * matrices in the layout the solver takes. The solver works on its own copies of matrix and
 * right-hand side, and rounds to double only at the end. The matrix must be nonsingular and hold n
 * * n values for a right-hand side of n.
 */
#pragma once
// Reference solver for the tests: Gaussian elimination with partial pivoting
// in long double on a dense row-major matrix.

#include <cmath>
#include <cstddef>
#include <utility>
#include <vector>

namespace ktr::test {

inline std::vector<double> denseSolve(std::vector<long double> a, std::vector<long double> b)
{
    const std::size_t n = b.size();
    for (std::size_t col = 0; col < n; ++col) {
        std::size_t pivot = col;
        for (std::size_t row = col + 1; row < n; ++row)
            if (std::fabs(a[row * n + col]) > std::fabs(a[pivot * n + col]))
                pivot = row;
        if (pivot != col) {
            for (std::size_t k = 0; k < n; ++k)
                std::swap(a[col * n + k], a[pivot * n + k]);
            std::swap(b[col], b[pivot]);
        }
        for (std::size_t row = col + 1; row < n; ++row) {
            // Pivoting keeps this factor at magnitude 1 or less, which limits the growth of
            // rounding errors.
            const long double factor = a[row * n + col] / a[col * n + col];
            // Columns left of col were eliminated before, so the update starts at col.
            for (std::size_t k = col; k < n; ++k)
                a[row * n + k] -= factor * a[col * n + k];
            b[row] -= factor * b[col];
        }
    }
    std::vector<long double> x(n);
    // Counts from n - 1 down to 0 without wrapping the unsigned index; n = 0 skips the loop.
    for (std::size_t row = n; row-- > 0;) {
        long double sum = b[row];
        for (std::size_t k = row + 1; k < n; ++k)
            sum -= a[row * n + k] * x[k];
        x[row] = sum / a[row * n + row];
    }
    return std::vector<double>(x.begin(), x.end());
}

// The symmetric Toeplitz matrix T[i][j] = t[|i - j|] of order n, row-major.
inline std::vector<long double> toeplitzMatrix(const double* t, std::size_t n)
{
    // t needs n values: t = {2, 1} gives the rows 2 1 and 1 2.
    std::vector<long double> a(n * n);
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < n; ++j)
            a[i * n + j] = t[i > j ? i - j : j - i];
    return a;
}

} // namespace ktr::test
