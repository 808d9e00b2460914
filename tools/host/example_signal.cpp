/*
 * Each channel is built in turn: notes, rumble and hiss are summed frame by frame, crackle and
 * clicks are added on top, and the result is clamped. One Random with a fixed seed runs on through
 * the channels, so each gets its own noise, while the notes differ only in gain and the rumble is
 * the same. Adding or removing a draw changes what is drawn after it.
 */
#include "tools/host/example_signal.h"

#include <cmath>
#include <cstdint>

namespace ktr::host {

namespace {

// Xorshift steps with a final multiplication. The state must not be zero, because the shifts would
// then yield zero forever.
struct Random {
    std::uint64_t state;
    std::uint64_t next()
    {
        state ^= state >> 12;
        state ^= state << 25;
        state ^= state >> 27;
        return state * 0x2545F4914F6CDD1Dull;
    }
    // Keeps the upper 53 bits, as many as a double holds exactly, and scales them by 2^-53, so the
    // result lies in [0, 1).
    double uniform() { return static_cast<double>(next() >> 11) * (1.0 / 9007199254740992.0); }
    double gauss()
    {
        // Box-Muller turns two uniform draws into one normal value; the small offset keeps log
        // away from zero.
        double u = uniform() + 1e-12, v = uniform();
        return std::sqrt(-2.0 * std::log(u)) * std::cos(6.283185307179586 * v);
    }
};

} // namespace

AudioFile makeExampleRecording(double sampleRate, int channels, double seconds)
{
    constexpr double kTwoPi = 6.283185307179586;
    AudioFile file;
    file.sampleRate = sampleRate;
    file.format = SampleFormat::Pcm16;
    const auto frames = static_cast<std::size_t>(seconds * sampleRate);
    file.channels.assign(static_cast<size_t>(channels), std::vector<float>(frames));

    // Notes: start time, length, fundamental.
    const double notes[][3] = {{0.0, 1.6, 220.0}, {0.4, 1.4, 277.18}, {0.8, 1.6, 329.63},
                               {1.6, 1.8, 246.94}, {2.0, 1.5, 392.0}, {2.4, 1.6, 293.66}};
    Random rng{0x9E3779B97F4A7C15ull};
    for (int c = 0; c < channels; ++c) {
        std::vector<float>& x = file.channels[c];
        // Gain of the notes only: 0.8 and 1.2 for two channels. A single channel takes 1.0, which
        // avoids dividing by zero.
        const double pan = channels > 1 ? 0.8 + 0.4 * c / (channels - 1) : 1.0;
        for (std::size_t i = 0; i < frames; ++i) {
            const double t = static_cast<double>(i) / sampleRate;
            double music = 0.0;
            for (const auto& n : notes) {
                const double u = t - n[0];
                if (u < 0.0 || u > n[1])
                    continue;
                // A 30 ms linear attack, an exponential decay and a 100 ms fade that reaches zero
                // at the note's end, so cutting the note off there leaves no step.
                const double env = std::min(1.0, u / 0.03) * std::exp(-1.8 * u) * std::min(1.0, (n[1] - u) / 0.1);
                for (int h = 1; h <= 6; ++h)
                    music += env * 0.09 / h * std::sin(kTwoPi * n[2] * h * t + 0.3 * h);
            }
            const double rumble = 0.04 * std::sin(kTwoPi * 14.0 * t) + 0.02 * std::sin(kTwoPi * 0.55 * t + 1.0);
            const double hiss = 0.006 * rng.gauss();
            x[i] = static_cast<float>(pan * music + rumble + hiss);
        }
        // Crackle: many tiny, short impulses.
        const auto crackles = static_cast<std::size_t>(seconds * 180.0);
        for (std::size_t k = 0; k < crackles; ++k) {
            const auto at = static_cast<std::size_t>(rng.uniform() * static_cast<double>(frames));
            const double a = (rng.uniform() - 0.5) * 0.08;
            for (std::size_t j = 0; j < 3 && at + j < frames; ++j)
                x[at + j] += static_cast<float>(a * (j == 1 ? 1.0 : 0.4));
        }
        // Clicks: a few large, decaying pulses of about a millisecond.
        const auto clicks = static_cast<std::size_t>(seconds * 3.0);
        for (std::size_t k = 0; k < clicks; ++k) {
            const auto at = static_cast<std::size_t>(rng.uniform() * static_cast<double>(frames));
            const double a = (rng.uniform() < 0.5 ? -1.0 : 1.0) * (0.3 + 0.4 * rng.uniform());
            // A millisecond in whole samples: 44 at 44100 Hz, 8 at 8000 Hz.
            const auto len = static_cast<std::size_t>(0.001 * sampleRate);
            for (std::size_t j = 0; j < len && at + j < frames; ++j)
                x[at + j] += static_cast<float>(a * std::exp(-5.0 * j / len) * std::cos(0.9 * j));
        }
        for (float& v : x)
            v = std::max(-0.99f, std::min(0.99f, v));
    }
    return file;
}

} // namespace ktr::host
