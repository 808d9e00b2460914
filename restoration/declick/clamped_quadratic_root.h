#pragma once
// clampedQuadraticRoot: the scale t in 0..1 that brings a mean power down to
// a target.
//
//   double t = clampedQuadraticRoot (target, a, b, c);
//
// P(t) = a t^2 + b t + c is the mean power of a signal whose scalable part is
// multiplied by t (c is the power of the fixed part, a that of the scalable
// part, b twice their cross term). Returns
//   1 when P(1) = a + b + c <= target (no reduction needed),
//   0 when c > target (even removing the scalable part is too much),
//   the larger root of P(t) = target, clamped to 0..1, when a > 0,
//   1 otherwise.

namespace ktr {

double clampedQuadraticRoot(double target, double a, double b, double c);

} // namespace ktr
