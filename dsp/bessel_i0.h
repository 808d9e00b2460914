#pragma once
// besselI0 (x): the modified Bessel function of the first kind and order 0,
// by its power series sum (x^2/4)^k / (k!)^2. The series stops once a term
// falls below 1e-17 of the sum, after at most 199 terms beyond the leading 1.
// Used for Kaiser windows.

namespace ktr {

double besselI0(double x);

} // namespace ktr
