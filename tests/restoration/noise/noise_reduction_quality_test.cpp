// What the user hears: broadband noise is lowered by about the Noise gain
// while a tone stays, treble recovery gives back what was lost towards the
// match target without exceeding it, and switching noise reduction back on
// brings no old audio back.

#include "tests/restoration/noise/reducer_fixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace ktr {
namespace {

using test::makeReducer;
using test::Signal;

constexpr double kRate = 48000.0;
constexpr std::int64_t kLength = 5 * 48000;
// Measured after three seconds, when the floor history has settled.
constexpr std::int64_t kSettled = 3 * 48000;

struct Spectra {
    std::vector<double> in, out;
};

Spectra render(const NoiseReductionSettings& s, const Signal& x)
{
    const auto r = makeReducer(kRate, s);
    const Signal out = test::renderReducer(*r, x, 1024);
    const Signal in = test::delayed(x, r->latency());
    return {test::powerSpectrum(in, kSettled, kLength), test::powerSpectrum(out, kSettled, kLength)};
}

// Third-octave bands from 125 Hz to 16 kHz: output minus input in dB.
std::vector<std::pair<double, double>> bandChanges(const Spectra& s)
{
    std::vector<std::pair<double, double>> bands;
    for (double centre = 125.0; centre <= 16100.0; centre *= std::pow(2.0, 1.0 / 3.0)) {
        const double low = centre * std::pow(2.0, -1.0 / 6.0);
        const double high = centre * std::pow(2.0, 1.0 / 6.0);
        bands.emplace_back(centre, test::bandDb(s.out, kRate, low, high) - test::bandDb(s.in, kRate, low, high));
    }
    return bands;
}

NoiseReductionSettings noiseDown()
{
    NoiseReductionSettings s = test::reductionOn();
    s.noiseDb = -10.0f;
    return s;
}

TEST(NoiseReductionQuality, WhiteNoiseIsLoweredByAboutTheNoiseGain)
{
    for (const auto& [centre, change] : bandChanges(render(noiseDown(), test::whiteNoise(kLength, -40.0, 21)))) {
        EXPECT_GE(change, -10.2) << centre;
        if (centre >= 2000.0 && centre <= 16000.0) {
            EXPECT_LE(change, -6.0) << centre;
        }
    }
}

TEST(NoiseReductionQuality, AToneInTheNoiseKeepsItsLevel)
{
    const Signal x = test::sum(test::whiteNoise(kLength, -40.0, 22), test::sine(kLength, 1000.0, kRate, -20.0));
    const Spectra s = render(noiseDown(), x);
    EXPECT_NEAR(test::bandDb(s.out, kRate, 950, 1050), test::bandDb(s.in, kRate, 950, 1050), 0.2);
}

TEST(NoiseReductionQuality, TrebleRecoveryMatchesTheTargetAboveItsFrequency)
{
    const Signal x = test::whiteNoise(kLength, -40.0, 23);
    NoiseReductionSettings s = noiseDown();
    s.matchTargetPercent = 100.0f;
    s.recoveryAboveHz = 2000.0f;
    const auto plain = bandChanges(render(s, x));
    s.trebleRecoveryPercent = 100.0f;
    const auto full = bandChanges(render(s, x));
    s.trebleRecoveryPercent = 200.0f;
    const auto doubled = bandChanges(render(s, x));
    for (std::size_t b = 0; b < full.size(); ++b) {
        const double centre = full[b].first;
        if (centre * std::pow(2.0, -1.0 / 6.0) >= 2000.0) {
            EXPECT_GE(full[b].second, -1.5) << centre;
            EXPECT_LE(full[b].second, 0.0) << centre;
        }
        if (centre * std::pow(2.0, 1.0 / 6.0) <= 1410.0) {
            EXPECT_NEAR(full[b].second, plain[b].second, 0.01) << centre;
        }
        EXPECT_LE(doubled[b].second, 12.0) << centre;
    }
}

TEST(NoiseReductionQuality, SwitchingBackOnBringsNoOldNoiseBack)
{
    // Five seconds of loud noise reduced, two seconds off over quiet noise,
    // then on again.
    const std::int64_t off = 5 * 48000;
    const std::int64_t on = 7 * 48000;
    const std::int64_t length = 9 * 48000;
    Signal x = test::whiteNoise(length, -20.0, 31);
    const Signal quiet = test::whiteNoise(length, -60.0, 32);
    std::copy(quiet.begin() + off, quiet.end(), x.begin() + off);
    NoiseReductionSettings stopped = noiseDown();
    stopped.on = false;
    const auto r = makeReducer(kRate, noiseDown());
    const Signal out = test::renderReducer(*r, x, 1024, {{off, stopped}, {on, noiseDown()}});
    const Signal in = test::delayed(x, r->latency());
    const std::int64_t window = 960;  // 20 ms
    for (std::int64_t k = off + r->latency(); k + window <= length; k += window / 2)
        ASSERT_LE(test::rmsDb(out, k, k + window), test::rmsDb(in, k, k + window) + 1.0) << k;
}

} // namespace
} // namespace ktr
