// Restoration figures of DeClick at 48 kHz on one channel, printed as text:
// the signal-to-noise gain against the clean reference for synthetic music
// and for noise with added clicks of three shapes, how many clicks are left
// audible, and the damage to clean music (output against input).
//
// A click counts as left audible when the error that remains in its 2 ms
// window peaks above a tenth of the click's own peak (less than 20 dB down)
// and above four times the clean signal's RMS around it (a repair can only
// guess the material under a click, never restore it exactly).
// The multi-band figures use the model tables built in; with placeholder
// tables they show the rule decisions.

#include "restoration/declick/declicker.h"
#include "tests/restoration/declick/declick_fixture.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr double kRate = 48000.0;
constexpr std::int64_t kLength = 20 * 48000;

using Signal = std::vector<double>;

// The stage's repaired stream, moved back by its latency.
Signal restore(const Signal& x, const ktr::DeClickSettings& settings)
{
    auto d = std::make_unique<ktr::DeClicker>();
    d->init(kRate);
    d->setSettings(settings);
    Signal padded = x;
    padded.resize(x.size() + static_cast<std::size_t>(d->latency()), 0.0);
    const ktr::test::Streams out = ktr::test::feed(*d, padded, 1024);
    return Signal(out.processed.begin() + d->latency(), out.processed.end());
}

double errorDb(const Signal& reference, const Signal& y)
{
    double signal = 0.0;
    double error = 0.0;
    for (std::size_t k = 0; k < reference.size(); ++k) {
        signal += reference[k] * reference[k];
        error += (y[k] - reference[k]) * (y[k] - reference[k]);
    }
    return 10.0 * std::log10((signal + 1e-30) / (error + 1e-30));
}

struct Clicks {
    Signal signal;
    std::vector<std::int64_t> positions;
    std::vector<double> peaks;
};

// Clicks about five a second: a one-sample spike, a bipolar three-sample
// pulse and a decaying 1 ms burst, in turn, of random sign and size.
Clicks addClicks(const Signal& clean, std::uint64_t seed)
{
    Clicks c{clean, {}, {}};
    ktr::test::TestNoise random(seed);
    const std::int64_t burst = static_cast<std::int64_t>(0.001 * kRate);
    std::int32_t shape = 0;
    for (std::int64_t at = 12000; at + burst < kLength; at += 9000 + static_cast<std::int64_t>(1500 * random.next())) {
        const double size = (random.next() >= 0.0 ? 1.0 : -1.0) * (0.2 + 0.3 * std::abs(random.next()));
        const auto p = static_cast<std::size_t>(at);
        if (shape == 0) {
            c.signal[p] += size;
        } else if (shape == 1) {
            c.signal[p] += size;
            c.signal[p + 1] -= 0.8 * size;
            c.signal[p + 2] += 0.3 * size;
        } else {
            for (std::int64_t k = 0; k < burst; ++k)
                c.signal[p + static_cast<std::size_t>(k)] += size * std::exp(-static_cast<double>(k) / (0.2 * burst)) *
                                                             random.next();
        }
        c.positions.push_back(at);
        c.peaks.push_back(std::abs(size));
        shape = (shape + 1) % 3;
    }
    return c;
}

// Per shape (spike, pulse, burst).
std::vector<std::int32_t> audibleClicks(const Clicks& c, const Signal& clean, const Signal& y)
{
    const std::int64_t window = static_cast<std::int64_t>(0.002 * kRate);
    std::vector<std::int32_t> left(3, 0);
    for (std::size_t i = 0; i < c.positions.size(); ++i) {
        double peak = 0.0;
        for (std::int64_t k = c.positions[i] - window / 4; k < c.positions[i] + window; ++k)
            peak = std::max(peak, std::abs(y[static_cast<std::size_t>(k)] - clean[static_cast<std::size_t>(k)]));
        double energy = 0.0;
        const std::int64_t around = static_cast<std::int64_t>(0.01 * kRate);
        for (std::int64_t k = c.positions[i] - around; k < c.positions[i] + around; ++k)
            energy += clean[static_cast<std::size_t>(k)] * clean[static_cast<std::size_t>(k)];
        const double rms = std::sqrt(energy / static_cast<double>(2 * around));
        if (peak > 0.1 * c.peaks[i] && peak > 4.0 * rms) ++left[i % 3];
    }
    return left;
}

} // namespace

int main()
{
    const Signal music = ktr::test::music(kLength, kRate, 2.0);
    const Signal noise = ktr::test::gaussianNoise(kLength, 0.01, 9);
    struct Setting {
        const char* name;
        ktr::DeClickSettings settings;
    };
    std::vector<Setting> settings(3);
    settings[0].name = "multi-band, defaults";
    settings[1].name = "multi-band, threshold 2";
    settings[1].settings.threshold = 2.0f;
    settings[2].name = "single-band, defaults";
    settings[2].settings.singleBand = 1;

    std::printf("DeClick at 48 kHz, %lld s per scene\n", static_cast<long long>(kLength / 48000));
    for (const Setting& s : settings) {
        std::printf("%s\n", s.name);
        const struct {
            const char* name;
            const Signal* clean;
        } scenes[] = {{"music", &music}, {"noise -40 dBFS", &noise}};
        for (const auto& scene : scenes) {
            const Clicks clicks = addClicks(*scene.clean, 21);
            const Signal y = restore(clicks.signal, s.settings);
            const double before = errorDb(*scene.clean, clicks.signal);
            const double after = errorDb(*scene.clean, y);
            const std::vector<std::int32_t> left = audibleClicks(clicks, *scene.clean, y);
            std::printf("  %-16s clicks %3zu  SNR %6.1f -> %6.1f dB (gain %5.1f dB)  left audible: spikes %d, "
                        "pulses %d, bursts %d\n",
                        scene.name, clicks.positions.size(), before, after, after - before, left[0], left[1], left[2]);
        }
        const Signal y = restore(music, s.settings);
        std::printf("  clean music      damage SNR %.1f dB\n", errorDb(music, y));
    }
    return 0;
}
