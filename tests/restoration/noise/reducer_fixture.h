#pragma once
// Test helpers for the noise reducer: a set-up reducer, chunked renders,
// deterministic signals and band levels of a rendered stretch.

#include "restoration/noise/noise_reducer.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace ktr::test {

using Signal = std::vector<double>;

// A reducer set up for `rate` with `settings` applied; skipUnreadWork false
// makes it do every step on every bin and frame, the reference that the
// skipping form must match. Heap-held: a reducer with its histories is large.
std::unique_ptr<NoiseReducer> makeReducer(double rate, const NoiseReductionSettings& settings,
                                          bool skipUnreadWork = true);

// Runs `input` through the reducer in chunks of `chunk` samples; settings
// changes take effect at the chunk that starts at their position.
struct ReducerChange {
    std::int64_t position;
    NoiseReductionSettings settings;
};
Signal renderReducer(NoiseReducer& reducer, const Signal& input, std::int32_t chunk,
                     const std::vector<ReducerChange>& changes = {});

// Noise reduction on with every gain at 0 dB and nothing else changed.
NoiseReductionSettings reductionOn();

// Uniform white noise of the given RMS level in dBFS.
Signal whiteNoise(std::int64_t length, double rmsDb, std::uint64_t seed);
// A sine of the given peak level in dBFS.
Signal sine(std::int64_t length, double frequency, double rate, double peakDb);
Signal sum(const Signal& a, const Signal& b);

// Input sample k - delay (0 before the start), so output and input line up.
Signal delayed(const Signal& x, std::int64_t delay);

// Mean power per FFT bin (8192-point Hann frames, hop 4096) over [begin, end).
std::vector<double> powerSpectrum(const Signal& x, std::int64_t begin, std::int64_t end);
// Power in dB of the bins of [low, high) Hz of a powerSpectrum at `rate`.
double bandDb(const std::vector<double>& spectrum, double rate, double low, double high);

double rmsDb(const Signal& x, std::int64_t begin, std::int64_t end);
double peak(const Signal& x, std::int64_t begin, std::int64_t end);

} // namespace ktr::test
