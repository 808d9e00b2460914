// The noise reducer's transient extractor lapses while nothing reads its
// transient (noise reduction off, or the transient divider off) and makes
// its frames up when the divider reads again: whole-chain renders with
// either switched at many moments keep the bits of a chain whose reducer
// does all its work.

#include "engine/channel_engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <memory>
#include <vector>

namespace ktr {
namespace {

constexpr double kPi = 3.14159265358979323846;

// A repeatable test signal: two steady tones, noise from a fixed seed, a click of 0.5 every 3001
// samples and a 40-sample burst at 7 kHz every 4409. The clicks and bursts are its transients.
// Equal arguments give equal samples, so two renders of it can be compared bit by bit.
std::vector<float> music(std::int64_t length, double rate)
{
    std::vector<float> x(static_cast<std::size_t>(length));
    std::uint32_t noise = 12345;
    for (std::int64_t k = 0; k < length; ++k) {
        noise = noise * 1664525u + 1013904223u;
        const double t = static_cast<double>(k) / rate;
        // noise >> 8 leaves 24 bits, so dividing by 2^23 and subtracting 1 gives a value in [-1,
        // 1).
        x[static_cast<std::size_t>(k)] = static_cast<float>(
            0.3 * std::sin(2 * kPi * 220.0 * t) + 0.1 * std::sin(2 * kPi * 2500.0 * t) +
            0.05 * (static_cast<double>(noise >> 8) / 8388608.0 - 1.0) + (k % 3001 == 0 ? 0.5 : 0.0) +
            (k % 4409 < 40 ? 0.2 * std::sin(2 * kPi * 7000.0 * t) : 0.0));
    }
    return x;
}

// Settings that hold from input sample `position` on. Lists must be in ascending order, as
// renderChannel walks them with a single index.
struct Change {
    std::int64_t position;
    EngineSettings settings;
};

// Both stages of one channel on this thread, in chunks of `chunk` samples
// that also end where a change begins.
std::vector<float> renderChannel(bool skipUnreadWork, double rate, const std::vector<float>& input,
                                 std::int32_t chunk, const std::vector<Change>& changes)
{
    auto engine = std::make_unique<ChannelEngine>();
    engine->noiseReducer.skipUnreadWork = skipUnreadWork;
    engine->init(rate);
    std::vector<double> processed(static_cast<std::size_t>(chunk)), dry(processed.size());
    std::vector<float> out(input.size());
    const auto length = static_cast<std::int64_t>(input.size());
    std::size_t next = 0;
    for (std::int64_t pos = 0; pos < length;) {
        // Changes due at pos go in before the block that starts there, several at one position in
        // list order. With {0, off}, {100, on} and chunk 1000 the blocks run from 0 to 100, then
        // from 100 to 1100.
        while (next < changes.size() && changes[next].position <= pos)
            engine->applySettings(changes[next++].settings);
        std::int64_t end = std::min<std::int64_t>(pos + chunk, length);
        // The loop above left this position beyond pos, so a block is never empty and the render
        // moves on.
        if (next < changes.size())
            end = std::min(end, changes[next].position);
        const auto n = static_cast<std::int32_t>(end - pos);
        const auto at = static_cast<std::size_t>(pos);
        engine->processFirstStage(input.data() + at, processed.data(), dry.data(), n);
        engine->processSecondStage(processed.data(), dry.data(), out.data() + at, n);
        pos = end;
    }
    return out;
}

// The first sample whose bits differ, or -1.
std::int64_t firstDifference(const std::vector<float>& a, const std::vector<float>& b)
{
    // Bits rather than values: 0.0 and -0.0 count as different, and NaNs with the same bits as
    // equal.
    for (std::size_t k = 0; k < std::min(a.size(), b.size()); ++k)
        if (std::bit_cast<std::uint32_t>(a[k]) != std::bit_cast<std::uint32_t>(b[k]))
            return static_cast<std::int64_t>(k);
    return a.size() == b.size() ? -1 : static_cast<std::int64_t>(std::min(a.size(), b.size()));
}

TEST(NoiseTransientLapse, SwitchingNoiseReductionOrTheDividerAnywhereKeepsTheOutput)
{
    constexpr double kRate = 48000.0;
    EngineSettings on;
    on.noiseReduction.on = true;
    on.noiseReduction.noiseDb = -10.0f;
    on.noiseReduction.transientsDb = 4.0f;
    EngineSettings off = on;
    off.noiseReduction.on = false;
    EngineSettings undivided = on;
    undivided.noiseReduction.transientDivider = false;
    struct Schedule {
        const char* name;
        std::vector<Change> changes;
        std::int32_t chunk;
    };
    // Switches mostly fall off the chunk grid. The shortest stretch off, 45123 to 45124, becomes a
    // block of one sample.
    const std::vector<Schedule> schedules = {
        {"on soon after the start", {{0, off}, {100, on}}, 1000},
        {"on after a long stretch off", {{0, off}, {60001, on}, {90000, off}}, 1024},
        {"short stretches off, within a frame",
         {{0, on}, {30000, off}, {30040, on}, {45123, off}, {45124, on}, {50000, off}, {52500, on}},
         700},
        {"the divider switched",
         {{0, undivided}, {20007, on}, {33333, undivided}, {33400, on}, {70000, undivided}, {71860, on}},
         512},
        {"off and undivided in turn", {{0, on}, {25000, undivided}, {26000, off}, {27000, on}, {40000, off},
                                       {41000, undivided}, {43000, on}},
         333},
    };
    const std::vector<float> x = music(110000, kRate);
    for (const Schedule& s : schedules) {
        // The reference, with skipUnreadWork off; the second render differs from it in that flag
        // alone.
        const std::vector<float> full = renderChannel(false, kRate, x, s.chunk, s.changes);
        const std::vector<float> lapsing = renderChannel(true, kRate, x, s.chunk, s.changes);
        EXPECT_EQ(firstDifference(lapsing, full), -1) << s.name;
    }
    // The divided transient does reach the output.
    const std::vector<float> neverDivided = renderChannel(true, kRate, x, 512, {{0, undivided}});
    // Both renders start undivided in chunks of 512, so a difference can come only from the
    // switches. If there were none, the equality checked for that schedule would say nothing about
    // the divider.
    EXPECT_NE(firstDifference(neverDivided, renderChannel(true, kRate, x, 512, schedules[3].changes)), -1);
}

} // namespace
} // namespace ktr
