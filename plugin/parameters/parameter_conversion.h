#pragma once
// Conversion of normalized parameter values (0..1) into EngineSettings fields.
//
// convertParameter sets the one field that belongs to an id and nothing else;
// ids outside 0..28 change nothing. Every value is clamped to 0..1 first and a
// NaN converts as the id's default, so no host value can push a field outside
// its range. Float fields are computed in double and rounded once.

#include "plugin/engine_settings.h"

#include <cstdint>

namespace ktr {

void convertParameter(EngineSettings& settings, std::uint32_t id, double normalized);

// The record the given 29 normalized values convert to.
EngineSettings settingsFromNormalized(const double (&values)[29]);

// Forward and inverse conversions of single values (pure functions).
double deCrackleThresholdFromNormalized(double x);  // 1..20 in steps of 0.19
double affectAboveFromNormalized(double x);         // 20..8000 Hz
double recoveryAboveFromNormalized(double x);       // 500..8000 Hz, three significant digits
double deCrackleThresholdToNormalized(double t);
double clickTypeToNormalized(double c);
double deCrackleClickSizeToNormalized(double ms);
double affectAboveToNormalized(double hz);
double lowpassKhzToHz(double khz);                  // 0 (off) above 20.05 kHz

} // namespace ktr
