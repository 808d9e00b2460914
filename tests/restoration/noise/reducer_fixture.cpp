/*
 * Builds noise reducers, drives them with generated signals and measures the result. A typical
 * test renders a copy of its input in chunks, shifts the input by the reducer's latency, and
 * compares the levels of both over the same stretch. The spectrum and band helpers share one FFT
 * size, which turns a bin index back into a frequency, so a spectrum of another size would be read
 * at the wrong places. Levels take an amplitude of 1 as 0 dB, except that spectra are left
 * unscaled and serve for comparison.
 */
#include "tests/restoration/noise/reducer_fixture.h"

#include "dsp/fft_plan.h"
#include "tests/dsp/test_signal.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace ktr::test {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr std::int32_t kSpectrumSize = 8192;

} // namespace

std::unique_ptr<NoiseReducer> makeReducer(double rate, const NoiseReductionSettings& settings,
                                          bool skipUnreadWork)
{
    auto reducer = std::make_unique<NoiseReducer>();
    // Set before init, so that the flag already holds while the reducer is set up; the settings
    // follow once the rate is known.
    reducer->skipUnreadWork = skipUnreadWork;
    reducer->init(rate);
    reducer->applySettings(settings);
    return reducer;
}

Signal renderReducer(NoiseReducer& reducer, const Signal& input, std::int32_t chunk,
                     const std::vector<ReducerChange>& changes)
{
    Signal out = input;
    std::size_t next = 0;
    const auto length = static_cast<std::int64_t>(input.size());
    for (std::int64_t at = 0; at < length;) {
        // Changes must be sorted by position; several at one position are applied in order, the
        // last one winning. Afterwards the next position lies beyond `at`, so cutting the chunk
        // there never leaves it empty. With chunks of 1024 and a change at 240000, the chunk from
        // 239616 is cut to 384 samples.
        while (next < changes.size() && changes[next].position <= at)
            reducer.applySettings(changes[next++].settings);
        std::int64_t end = std::min(at + chunk, length);
        if (next < changes.size())
            end = std::min(end, changes[next].position);
        reducer.process(out.data() + at, static_cast<std::int32_t>(end - at));
        at = end;
    }
    return out;
}

NoiseReductionSettings reductionOn()
{
    NoiseReductionSettings s;
    s.on = true;
    return s;
}

Signal whiteNoise(std::int64_t length, double rmsDb, std::uint64_t seed)
{
    TestNoise noise(seed);
    // Uniform in [-1, 1) has an RMS of 1 / sqrt(3).
    const double scale = std::pow(10.0, rmsDb / 20.0) * std::sqrt(3.0);
    Signal x(static_cast<std::size_t>(length));
    for (double& v : x)
        v = scale * noise.next();
    return x;
}

Signal sine(std::int64_t length, double frequency, double rate, double peakDb)
{
    const double a = std::pow(10.0, peakDb / 20.0);
    Signal x(static_cast<std::size_t>(length));
    for (std::int64_t k = 0; k < length; ++k)
        x[k] = a * std::sin(2.0 * kPi * frequency * static_cast<double>(k) / rate);
    return x;
}

Signal sum(const Signal& a, const Signal& b)
{
    Signal x = a;
    // The result keeps the length of a: a longer b is cut off, a shorter one leaves the tail as it
    // is.
    for (std::size_t k = 0; k < x.size() && k < b.size(); ++k)
        x[k] += b[k];
    return x;
}

Signal delayed(const Signal& x, std::int64_t delay)
{
    Signal y(x.size(), 0.0);
    // Needs a delay of 0 or more. The length stays the same, so the last `delay` samples of x drop
    // out.
    for (std::int64_t k = delay; k < static_cast<std::int64_t>(x.size()); ++k)
        y[k] = x[k - delay];
    return y;
}

std::vector<double> powerSpectrum(const Signal& x, std::int64_t begin, std::int64_t end)
{
    FftPlan fft;
    fft.init(kSpectrumSize);
    std::vector<std::complex<double>> frame(kSpectrumSize);
    std::vector<double> power(kSpectrumSize / 2 + 1, 0.0);
    std::int32_t frames = 0;
    // Only whole frames count: 96000 samples give 22 of them, and a stretch shorter than 8192
    // gives none and a spectrum of zeros.
    for (std::int64_t start = begin; start + kSpectrumSize <= end; start += kSpectrumSize / 2) {
        for (std::int32_t i = 0; i < kSpectrumSize; ++i)
            frame[i] = {x[start + i] * (0.5 - 0.5 * std::cos(2.0 * kPi * i / kSpectrumSize)), 0.0};
        fft.execute(frame, false);
        for (std::size_t i = 0; i < power.size(); ++i)
            power[i] += std::norm(frame[i]);
        ++frames;
    }
    for (double& p : power)
        p /= std::max(frames, 1);
    return power;
}

double bandDb(const std::vector<double>& spectrum, double rate, double low, double high)
{
    double total = 0.0;
    for (std::size_t i = 0; i < spectrum.size(); ++i) {
        const double f = static_cast<double>(i) * rate / kSpectrumSize;
        // Half-open, so adjoining bands never count a bin twice.
        if (f >= low && f < high)
            total += spectrum[i];
    }
    // The tiny offset turns an empty or silent band into -3000 dB instead of minus infinity.
    return 10.0 * std::log10(total + 1e-300);
}

double rmsDb(const Signal& x, std::int64_t begin, std::int64_t end)
{
    double e = 0.0;
    for (std::int64_t k = begin; k < end; ++k)
        e += x[k] * x[k];
    return 10.0 * std::log10(e / static_cast<double>(std::max<std::int64_t>(end - begin, 1)) + 1e-300);
}

double peak(const Signal& x, std::int64_t begin, std::int64_t end)
{
    double p = 0.0;
    for (std::int64_t k = begin; k < end; ++k)
        p = std::max(p, std::abs(x[k]));
    return p;
}

} // namespace ktr::test
