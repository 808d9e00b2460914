// Pinned render hashes: one ChannelEngine through both stages on one
// thread, on a music-like signal with clicks, at three rates and several
// settings, in chunks of different sizes. Faster code paths must keep every
// output bit; a change in any stage's arithmetic shows up here. When a stage
// is meant to change its output, the failure message gives the new hash to
// pin.

#include "dsp/transient_extractor.h"
#include "engine/channel_engine.h"
#include "plugin/engine_settings.h"
#include "tests/engine/engine_render.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace ktr {
namespace {

using test::everyStageOn;

constexpr double kPi = 3.14159265358979323846;

// Plucked harmonic notes with attacks, a little hiss and sparse clicks.
std::vector<float> musicWithClicks(double rate, double seconds)
{
    // The fixed noise seed makes the signal depend on rate and length alone, as a pinned hash
    // requires.
    std::vector<float> x(static_cast<std::size_t>(rate * seconds));
    std::uint32_t noise = 24681357u;
    const double notes[] = {220.0, 277.18, 329.63, 440.0, 392.0, 293.66};
    for (std::size_t k = 0; k < x.size(); ++k) {
        noise = noise * 1664525u + 1013904223u;
        const double t = static_cast<double>(k) / rate;
        // A new note starts every 0.3 s and age is the time since its attack. At t = 0.7 the note
        // is 2 (329.63 Hz) and age is 0.1. A signal of 1.5 s gets through the first five pitches.
        const auto note = static_cast<std::size_t>(t / 0.3);
        const double age = t - 0.3 * static_cast<double>(note);
        const double f = notes[note % 6];
        double v = 0.0;
        // Harmonic h starts at 0.25 / h and decays at 3 + h per second, so the higher ones fade
        // sooner.
        for (int h = 1; h <= 6; ++h)
            v += 0.25 / h * std::sin(2 * kPi * f * h * t) * std::exp(-(3.0 + h) * age);
        // A linear attack of 1 / 400 s, or 2.5 ms, so a note starts from zero instead of with a
        // step.
        v *= std::min(age * 400.0, 1.0);
        v += 0.004 * (static_cast<double>(noise >> 8) / 8388608.0 - 1.0);
        // Single-sample clicks at 500, 10473, 20446 and so on, unrelated to the note starts.
        if (k % 9973 == 500)
            v += 0.4;
        x[k] = static_cast<float>(v);
    }
    return x;
}

// Every stage on, with the noise reduction pushed well away from the other cases. nr is a
// reference into s, so the assignments change the record that is returned.
EngineSettings heavyNoiseReduction()
{
    EngineSettings s = everyStageOn(5.0f);
    NoiseReductionSettings& nr = s.noiseReduction;
    nr.contentDb = 3.0f;
    nr.transientsDb = -6.0f;
    nr.weighing = 3.0f;
    nr.smoothing = 10.0f;
    nr.trebleRecoveryPercent = 200.0f;
    nr.matchTargetPercent = 50.0f;
    nr.lowpassHz = 0.0f;
    return s;
}

// FNV-1a over the bits of values.
template <typename T>
void hashBits(std::uint64_t& hash, const T* values, std::int32_t count)
{
    // The hash is carried in and out through the reference, so hashing a signal piece by piece
    // gives the same result as hashing it at once. Without that, renders in different chunk sizes
    // could not share one pin.
    for (std::int32_t k = 0; k < count; ++k) {
        unsigned char bytes[sizeof(T)];
        // The raw bytes are hashed, so even a change from 0.0 to -0.0 shows.
        std::memcpy(bytes, &values[k], sizeof(T));
        for (unsigned char b : bytes) {
            // XOR before multiplying is what makes this FNV-1a; the other order gives different
            // hashes and would void every pin.
            hash ^= b;
            hash *= 1099511628211ull;
        }
    }
}

// The standard 64-bit FNV starting value; each hash below begins from it.
constexpr std::uint64_t kHashStart = 14695981039346656037ull;

// Renders the signal through one new channel and hashes the output as it comes. As many samples
// are hashed as went in: nothing is flushed at the end, so what the stages still hold then stays
// out of the hash.
std::uint64_t renderHash(double rate, const EngineSettings& settings, std::int32_t chunk)
{
    const std::vector<float> input = musicWithClicks(rate, 1.5);
    auto channel = std::make_unique<ChannelEngine>();
    channel->init(rate);
    channel->applySettings(settings);
    std::vector<double> processed(static_cast<std::size_t>(chunk)), dry(static_cast<std::size_t>(chunk));
    std::vector<float> out(static_cast<std::size_t>(chunk));
    std::uint64_t hash = kHashStart;
    for (std::size_t at = 0; at < input.size(); at += static_cast<std::size_t>(chunk)) {
        // The last chunk is shorter: 66150 samples at 44100 Hz make 64 chunks of 1024 and one of
        // 614.
        const auto n =
            static_cast<std::int32_t>(std::min<std::size_t>(static_cast<std::size_t>(chunk), input.size() - at));
        channel->processFirstStage(input.data() + at, processed.data(), dry.data(), n);
        channel->processSecondStage(processed.data(), dry.data(), out.data(), n);
        hashBits(hash, out.data(), n);
    }
    return hash;
}

// The C libraries' sin, cos and log differ in the last bit between the Linux
// and the Windows build, so each build pins its own renders.
constexpr std::uint64_t pinned([[maybe_unused]] std::uint64_t linuxHash,
                               [[maybe_unused]] std::uint64_t windowsHash)
{
#ifdef _WIN32
    // _WIN32 is also defined in 64-bit Windows builds. Every other platform takes the Linux pins.
    return windowsHash;
#else
    return linuxHash;
#endif
}

TEST(RenderHash, EveryRateAndSettingKeepsItsPinnedOutputInEveryChunkSize)
{
    const struct {
        const char* name;
        double rate;
        EngineSettings settings;
        std::uint64_t hash;
    } cases[] = {
        {"defaults", 44100, EngineSettings{}, pinned(0xcdecc6ca482b4085ull, 0xf849bd1efa0d8b90ull)},
        {"defaults", 96000, EngineSettings{}, pinned(0xccf891ee5502eea3ull, 0x3baed66a75c17ba2ull)},
        {"every stage, Transients 0 dB", 44100, everyStageOn(0.0f), pinned(0xb83fe357327fc27full, 0x6885c587fd619a83ull)},
        {"every stage, Transients 0 dB", 48000, everyStageOn(0.0f), pinned(0xd09f1dc5703db610ull, 0x5e623939748d0b15ull)},
        {"every stage, Transients 3 dB", 48000, everyStageOn(3.0f), pinned(0x7905560da0691d4eull, 0xa03f147ae6e89ee1ull)},
        {"every stage, Transients 3 dB", 96000, everyStageOn(3.0f), pinned(0xf2d0ea8a19dadd20ull, 0x3f8b21c3e81c21c3ull)},
        {"heavy noise reduction", 44100, heavyNoiseReduction(), pinned(0x4a934fbe28a38dbeull, 0x488ad3fd45a7130dull)},
        {"heavy noise reduction", 48000, heavyNoiseReduction(), pinned(0x12d417ea36c0a67eull, 0x343c4198228bbcaeull)},
    };
    // Both chunk sizes are held to the same pin, so a result that depends on where chunks end
    // fails too. 347 puts those ends at other places than 1024 does.
    for (const auto& c : cases)
        for (std::int32_t chunk : {1024, 347}) {
            const std::uint64_t hash = renderHash(c.rate, c.settings, chunk);
            // The hash is printed as a C++ literal, ready to paste into the pin of the platform
            // that ran the test.
            EXPECT_EQ(hash, c.hash) << c.name << " at " << c.rate << " Hz, chunks of " << chunk
                                    << ": 0x" << std::hex << hash << "ull";
        }
}

// The first stage's extractor at 3 dB: its emphasised and transient outputs.
std::uint64_t extractorHash(double rate, std::int32_t chunk)
{
    const std::vector<float> music = musicWithClicks(rate, 1.5);
    // Widened to double, the sample type the extractor takes.
    const std::vector<double> input(music.begin(), music.end());
    auto extractor = std::make_unique<TransientExtractor>();
    extractor->init(rate, 1);
    extractor->setGainDb(3.0);
    std::vector<double> delayed(static_cast<std::size_t>(chunk)), emphasised(delayed), transient(delayed);
    // The two outputs are hashed apart; the delayed one is not hashed at all.
    std::uint64_t emphasisedHash = kHashStart;
    std::uint64_t transientHash = kHashStart;
    for (std::size_t at = 0; at < input.size(); at += static_cast<std::size_t>(chunk)) {
        const auto n =
            static_cast<std::int32_t>(std::min<std::size_t>(static_cast<std::size_t>(chunk), input.size() - at));
        extractor->process(input.data() + at, delayed.data(), emphasised.data(), n, transient.data());
        hashBits(emphasisedHash, emphasised.data(), n);
        hashBits(transientHash, transient.data(), n);
    }
    // The factor keeps the two hashes from being interchangeable: with a plain XOR, swapped
    // outputs would give the same result and equal ones would cancel to 0.
    return emphasisedHash ^ (transientHash * 31);
}

TEST(RenderHash, TheTransientExtractorKeepsItsPinnedOutputAtEveryRate)
{
    const struct {
        double rate;
        std::uint64_t hash;
    } cases[] = {{44100, pinned(0x66fe399388e8b9f0ull, 0xaa07d1bd4fda6ff8ull)}, {48000, pinned(0x9a44bc42de66a1e0ull, 0x6e3a6df0e3476c90ull)}, {96000, pinned(0x9ad41f4fcd979c05ull, 0x7d4060aa6bc1d55dull)}};
    // As in the test above, one pin per rate has to hold for both chunk sizes.
    for (const auto& c : cases)
        for (std::int32_t chunk : {1024, 347}) {
            const std::uint64_t hash = extractorHash(c.rate, chunk);
            EXPECT_EQ(hash, c.hash) << c.rate << " Hz, chunks of " << chunk << ": 0x" << std::hex << hash << "ull";
        }
}

} // namespace
} // namespace ktr
