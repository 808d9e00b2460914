/*
 * Supplies benchmark music for a given rate and damage level. A request first looks in a cache
 * that lives as long as the program; a miss tries a WAV file in the material folder and falls back
 * to a generated signal when that file can't be used. Callers get a reference into the cache, so
 * asking again costs one lookup.
 */
#include "bench/bench_music.h"

#include "tools/host/wav_file.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <utility>

namespace ktr::bench {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Four seconds of plucked notes with hiss, light or heavy damage.
std::vector<float> synthetic(double rate, bool heavy)
{
    std::vector<float> x(static_cast<std::size_t>(4 * rate));
    std::uint32_t noise = 987654321u;
    const double notes[] = {196.0, 246.94, 293.66, 392.0, 329.63, 261.63, 440.0, 349.23};
    for (std::size_t k = 0; k < x.size(); ++k) {
        // Unsigned overflow wraps by definition, so the fixed seed gives the same hiss on each
        // run. The shift below keeps the top 24 bits, mapping 0 to -1 and 16777215 to just under
        // 1.
        noise = noise * 1664525u + 1013904223u;
        const double white = static_cast<double>(noise >> 8) / 8388608.0 - 1.0;
        const double t = static_cast<double>(k) / rate;
        const auto note = static_cast<std::size_t>(t / 0.25);
        const double age = t - 0.25 * static_cast<double>(note);
        const double f = notes[note % 8];
        double v = 0.0;
        for (int h = 1; h <= 8; ++h)
            v += 0.2 / h * std::sin(2 * kPi * f * h * t) * std::exp(-(2.0 + h) * age);
        // Fades each note in over its first 2 ms: an age of 0.001 s gives 0.5.
        v *= std::min(age * 500.0, 1.0);
        v += 0.003 * white;
        if (heavy) {
            // Crackle: short impulses a few hundred times a second; clicks
            // of a few samples several times a second.
            if ((noise >> 20) % 160 == 0)
                v += 0.05 * white;
            if (k % static_cast<std::size_t>(rate / 7) < 4)
                v += 0.5 * (k % 2 == 0 ? 1.0 : -0.8);
        } else if (k % static_cast<std::size_t>(rate / 2) == 100) {
            v += 0.3;
        }
        x[k] = static_cast<float>(v);
    }
    return x;
}

std::string materialFolder()
{
    if (const char* dir = std::getenv("KTR_BENCH_MUSIC_DIR"))
        return dir;
    return std::string(KTR_SOURCE_DIR) + "/out/speed";
}

BenchMusic load(double rate, bool heavy)
{
    const std::string path = materialFolder() + "/" + (heavy ? "heavy-" : "light-") +
                             std::to_string(std::lround(rate)) + ".wav";
    host::AudioFile file;
    std::string error;
    // A file at another rate is refused, not resampled.
    if (host::readWav(path, file, error) && file.sampleRate == rate && file.frames() > 0)
        return {std::move(file.channels[0]), path};
    return {synthetic(rate, heavy), "synthetic"};
}

} // namespace

const BenchMusic& benchMusic(double rate, bool heavy)
{
    // Map nodes stay put when others are added, so references handed out earlier remain valid.
    static std::map<std::pair<long, bool>, BenchMusic> made;
    const std::pair<long, bool> key{std::lround(rate), heavy};
    auto it = made.find(key);
    if (it == made.end())
        it = made.emplace(key, load(rate, heavy)).first;
    return it->second;
}

} // namespace ktr::bench
