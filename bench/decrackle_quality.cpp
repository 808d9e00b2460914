// Restoration figures of DeCrackle at 48 kHz, printed as text: how far
// impulses in noise come down, how well Affect Above confines the removal,
// what Noise Level spares, and the signal-to-noise ratio against the clean
// reference for synthetic music with and without added crackle.
//
// Every render runs one channel's second stage on this thread (DeClick and
// noise reduction off, DeRumble on); references go through the same path
// with DeCrackle off, so DeRumble and the delay cancel.

#include "dsp/fft_plan.h"
#include "dsp/power_of_two.h"
#include "engine/channel_engine.h"
#include "plugin/engine_settings.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

constexpr double kRate = 48000.0;
constexpr double kPi = 3.14159265358979323846;

using Signal = std::vector<double>;

double uniform(std::uint32_t& state)
{
    state = state * 1664525u + 1013904223u;
    return static_cast<double>(state >> 8) / 8388608.0 - 1.0;
}

ktr::EngineSettings baseSettings()
{
    ktr::EngineSettings s;
    s.deClick.on = false;
    s.noiseReduction.on = false;
    return s;
}

// The second stage's output, aligned with the input.
Signal render(const Signal& x, const ktr::EngineSettings& s)
{
    ktr::ChannelEngine engine;
    engine.init(kRate);
    engine.applySettings(s);
    const std::int64_t delay = engine.secondStageDelay(); // DeCrackle's and the noise reducer's
    Signal padded = x;
    padded.resize(x.size() + static_cast<std::size_t>(delay), 0.0);
    std::vector<float> out(padded.size());
    for (std::size_t k = 0; k < padded.size(); k += 1024) {
        const auto n = static_cast<std::int32_t>(std::min<std::size_t>(1024, padded.size() - k));
        engine.processSecondStage(padded.data() + k, padded.data() + k, out.data() + k, n);
    }
    return Signal(out.begin() + delay, out.end());
}

double snrDb(const Signal& reference, const Signal& x, std::size_t from, std::size_t to)
{
    double signal = 0.0;
    double error = 0.0;
    for (std::size_t k = from; k < to; ++k) {
        signal += reference[k] * reference[k];
        error += (x[k] - reference[k]) * (x[k] - reference[k]);
    }
    return 10 * std::log10(signal / std::max(error, 1e-300));
}

// Attack and release of 20 ms at both ends of a note of `length` seconds,
// `age` seconds into it, shaped 6u^5 - 15u^4 + 10u^3: every note starts and
// ends at 0 with its slope and curvature continuous, so the material itself
// has no clicks.
double noteEdges(double age, double length)
{
    const double edge = 0.02;
    const double a = std::min(age, length - age);
    if (a <= 0) return 0.0;
    if (a >= edge) return 1.0;
    const double u = a / edge;
    return u * u * u * (10 + u * (6 * u - 15));
}

// Notes with harmonics and decays over a little hiss: two voices
// and a bass.
Signal music(double seconds, std::uint32_t seed)
{
    const auto n = static_cast<std::size_t>(seconds * kRate);
    Signal x(n);
    std::uint32_t state = seed;
    const double scale[] = {220.0, 246.9, 261.6, 293.7, 329.6, 349.2, 392.0, 440.0};
    for (std::size_t k = 0; k < n; ++k) {
        const double t = k / kRate;
        double v = 0.0;
        for (int voice = 0; voice < 2; ++voice) {
            const double perSecond = voice == 0 ? 3.0 : 1.5;
            const double beat = t * perSecond;
            const auto note = (static_cast<std::int64_t>(beat) * 3 + voice * 3 + seed) % 8;
            const double age = (beat - std::floor(beat)) / perSecond;
            const double f = scale[note] * (voice + 1);
            const double envelope = noteEdges(age, 1.0 / perSecond);
            for (int h = 1; h <= 8; ++h)
                v += 0.1 / (h * (voice + 1)) * envelope * std::exp(-2.5 * age * h) *
                     std::sin(2 * kPi * f * h * t);
        }
        const double bassAge = (t * 2 - std::floor(t * 2)) / 2;
        v += 0.2 * noteEdges(bassAge, 0.5) * std::exp(-4 * bassAge) *
             std::sin(2 * kPi * 55.0 * (1 + static_cast<int>(t * 2) % 3) * t);
        x[k] = v + 0.0005 * uniform(state);
    }
    return x;
}

// Crackle: short impulses (1 to 4 samples, decaying, random sign) at random
// times, about `rate` per second, amplitudes log-uniform from -46 to -16 dBFS.
Signal withCrackle(const Signal& clean, double rate, std::uint32_t seed)
{
    Signal x = clean;
    std::uint32_t state = seed;
    double t = 0.0;
    while (true) {
        t += -std::log(0.5 + 0.5 * uniform(state) + 1e-12) / rate; // exponential gaps
        const auto at = static_cast<std::size_t>(t * kRate);
        if (at + 8 >= x.size()) break;
        const double size = std::pow(10.0, (-46 + 30 * (0.5 + 0.5 * uniform(state))) / 20);
        const double sign = uniform(state) < 0 ? -1 : 1;
        const int width = 1 + static_cast<int>((0.5 + 0.5 * uniform(state)) * 3.99);
        for (int w = 0; w < width; ++w)
            x[at + static_cast<std::size_t>(w)] += sign * size * std::pow(-0.6, w);
    }
    return x;
}

void impulseFigures()
{
    const auto length = static_cast<std::size_t>(6 * kRate);
    Signal x(length);
    std::uint32_t state = 11;
    for (double& v : x) v = 0.00316 * std::sqrt(3.0) * uniform(state);
    std::vector<std::size_t> at;
    bool positive = true;
    for (auto p = static_cast<std::size_t>(0.3 * kRate);
         p < length - static_cast<std::size_t>(0.2 * kRate);) {
        at.push_back(p);
        x[p] += positive ? 0.3 : -0.3;
        positive = !positive;
        p += static_cast<std::size_t>((0.04 + 0.08 * (0.5 + 0.5 * uniform(state))) * kRate);
    }
    ktr::EngineSettings off = baseSettings();
    off.deCrackleOn = false;
    const Signal plain = render(x, off);
    const Signal on = render(x, baseSettings());
    std::vector<double> drops;
    for (std::size_t p : at) {
        double before = 0.0;
        double after = 0.0;
        for (std::size_t k = p - 2; k <= p + 2; ++k) {
            before = std::max(before, std::abs(plain[k]));
            after = std::max(after, std::abs(on[k]));
        }
        drops.push_back(20 * std::log10(before / after));
    }
    std::sort(drops.begin(), drops.end());
    const auto over20 = std::count_if(drops.begin(), drops.end(), [](double d) { return d >= 20; });
    std::printf("impulses +-0.3 in -50 dBFS noise, defaults: %zu peaks, reduction min %.1f dB, "
                "10%% %.1f, median %.1f, max %.1f; %ld of %zu at 20 dB or more\n",
                drops.size(), drops.front(), drops[drops.size() / 10], drops[drops.size() / 2], drops.back(),
                static_cast<long>(over20), drops.size());

    // Affect Above 8000 Hz: the removed part, split at 5.66 kHz.
    ktr::EngineSettings affect = baseSettings();
    affect.affectAboveHz = 8000.0f;
    affect.invertOutput = true;
    const Signal removed = render(x, affect);
    const std::int32_t n = ktr::nextPowerOfTwo(static_cast<std::int32_t>(removed.size()));
    std::vector<std::complex<double>> bins(static_cast<std::size_t>(n));
    for (std::size_t k = 0; k < removed.size(); ++k) bins[k] = removed[k];
    ktr::FftPlan plan;
    plan.init(n);
    plan.execute(bins, false);
    double below = 0.0;
    double above = 0.0;
    for (std::int32_t j = 1; j <= n / 2; ++j)
        (j * kRate / n < 5657.0 ? below : above) += std::norm(bins[static_cast<std::size_t>(j)]);
    std::printf("Affect Above 8000 Hz: removed energy above / below 5.66 kHz = %.1f dB\n",
                10 * std::log10(above / below));
}

void noiseLevelFigures()
{
    // Quiet noise for a second sets the floor; loud noise with impulses follows.
    const auto length = static_cast<std::size_t>(2 * kRate);
    Signal x(length);
    std::uint32_t state = 9;
    for (std::size_t k = 0; k < length; ++k)
        x[k] = (k < length / 2 ? 0.003 : 0.03) * uniform(state) + (k % 2400 == 1200 ? 0.3 : 0.0);
    const char* names[] = {"Low", "Medium", "High"};
    for (std::int32_t level = 0; level < 3; ++level) {
        ktr::EngineSettings s = baseSettings();
        s.noiseLevel = level;
        s.invertOutput = true;
        const Signal removed = render(x, s);
        double e = 0.0;
        for (std::size_t k = length / 2; k < length; ++k) e += removed[k] * removed[k];
        std::printf("Noise Level %-6s: removed energy on the loud part %.3e\n", names[level], e);
    }
}

void musicFigures()
{
    ktr::EngineSettings off = baseSettings();
    off.deCrackleOn = false;
    const std::size_t from = static_cast<std::size_t>(0.5 * kRate);
    for (std::uint32_t seed : {1u, 2u}) {
        const Signal clean = music(8.0, seed);
        const Signal reference = render(clean, off);
        const std::size_t to = clean.size() - static_cast<std::size_t>(0.1 * kRate);
        const Signal untouched = render(clean, baseSettings());
        std::printf("music %u undamaged: SNR after DeCrackle %.1f dB\n", seed,
                    snrDb(reference, untouched, from, to));
        for (double rate : {200.0, 1000.0, 3000.0}) {
            const Signal damaged = withCrackle(clean, rate, seed * 7 + 1);
            const double before = snrDb(reference, render(damaged, off), from, to);
            const double after = snrDb(reference, render(damaged, baseSettings()), from, to);
            std::printf("music %u with ~%.0f crackles/s: SNR %.1f -> %.1f dB (gain %+.1f dB)\n", seed, rate,
                        before, after, after - before);
        }
    }
}

} // namespace

int main()
{
    impulseFigures();
    noiseLevelFigures();
    musicFigures();
    return 0;
}
