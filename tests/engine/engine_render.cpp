/*
 * Makes repeatable test audio and settings, drives an engine with them in host-sized blocks and
 * compares the result bit for bit. Signals depend only on seed, channel and length, so two renders
 * can be compared across engines and block sizes. render works on a copy of its input, which
 * leaves the original for delayMismatch to check against. The thread counters read the process's
 * task list on Linux and give -1 elsewhere, which callers take as a sign to skip those checks.
 */
#include "tests/engine/engine_render.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <thread>
#include <filesystem>
#include <limits>
#include <sstream>

namespace ktr::test {

Channels testSignal(std::int32_t channels, std::int64_t length, std::uint32_t seed)
{
    Channels signal(static_cast<std::size_t>(channels));
    for (std::int32_t c = 0; c < channels; ++c) {
        // The final 1 keeps seed 0 on channel 0 from starting at zero, a state the xorshift below
        // could never leave. Unsigned overflow simply wraps.
        std::uint32_t state = seed * 2654435761u + static_cast<std::uint32_t>(c) * 40503u + 1u;
        auto& x = signal[static_cast<std::size_t>(c)];
        x.resize(static_cast<std::size_t>(length));
        for (std::int64_t k = 0; k < length; ++k) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            // The upper 24 bits fit a float exactly. Dividing by 2^23 gives [0, 2) and subtracting
            // 1 gives [-1, 1): 0 becomes -1, 8388608 becomes 0.
            x[static_cast<std::size_t>(k)] = static_cast<float>(state >> 8) / 8388608.0f - 1.0f;
        }
        // Values that a path which flushes denormals, drops the sign of zero or does arithmetic on
        // the samples would change. 1e-38f is below the smallest normal float, so it is a denormal
        // too.
        const float specials[] = {-0.0f, std::numeric_limits<float>::denorm_min(),
                                  -std::numeric_limits<float>::denorm_min(),
                                  std::numeric_limits<float>::max(),
                                  std::numeric_limits<float>::lowest(), 1e-38f};
        for (std::size_t s = 0; s < std::size(specials); ++s) {
            // Channel 0 has them at 7, 1004, 2001 and so on up to 4992, and each further channel
            // one sample later. A signal of 1000 samples holds only the first.
            const std::int64_t at = 7 + static_cast<std::int64_t>(s) * 997 + c;
            if (at < length)
                x[static_cast<std::size_t>(at)] = specials[s];
        }
    }
    return signal;
}

// `block` must be positive or the loop never advances, `changes` must be sorted by position, and
// all channels must be as long as the first, which sets the length.
Channels render(EngineHost& engine, const Channels& input, std::int64_t block,
                const std::vector<SettingsChange>& changes)
{
    Channels output = input;
    const std::int64_t length = output.empty() ? 0 : static_cast<std::int64_t>(output[0].size());
    std::vector<float*> pointers(output.size());
    std::size_t next = 0;
    for (std::int64_t start = 0; start < length;) {
        std::int64_t end = std::min(start + block, length);
        // Takes every change due by now, in order, so several at one position are all queued and
        // the last is the newest.
        while (next < changes.size() && changes[next].position <= start)
            engine.queueSettings(changes[next++].settings);
        // With blocks of 512 and a change at 700, the blocks are 0 to 512, 512 to 700, then 700 to
        // 1212. Changes at or before `start` are already used up, so the shortened block is never
        // empty.
        if (next < changes.size() && changes[next].position < end)
            end = changes[next].position;
        for (std::size_t c = 0; c < output.size(); ++c)
            pointers[c] = output[c].data() + start;
        engine.processBlock(pointers.data(), static_cast<std::int32_t>(pointers.size()),
                            static_cast<std::int32_t>(end - start));
        start = end;
    }
    return output;
}

std::string delayMismatch(const Channels& input, const Channels& output, std::int64_t delay)
{
    if (input.size() != output.size())
        return "channel counts differ";
    for (std::size_t c = 0; c < input.size(); ++c) {
        const auto& in = input[c];
        const auto& out = output[c];
        for (std::size_t k = 0; k < out.size(); ++k) {
            const std::int64_t from = static_cast<std::int64_t>(k) - delay;
            // The input must reach at least the output's length less `delay`; this index is not
            // checked.
            const float expected = from < 0 ? 0.0f : in[static_cast<std::size_t>(from)];
            // Compares bits because == would take -0.0 for +0.0 and would never match a NaN with
            // itself.
            if (std::bit_cast<std::uint32_t>(out[k]) != std::bit_cast<std::uint32_t>(expected)) {
                std::ostringstream text;
                text << "channel " << c << " sample " << k << ": " << out[k] << " instead of "
                     << expected;
                return text.str();
            }
        }
    }
    return {};
}

EngineSettings bypassSettings()
{
    EngineSettings s;
    s.bypass = true;
    return s;
}

// Different marks give different records, so a test can tell which one arrived. Mark 3 gives
// threshold 3, DeClick off, noise -3 dB, bypass on and a DeCrackle threshold of 4.
EngineSettings markedSettings(int mark)
{
    EngineSettings s;
    s.deClick.threshold = static_cast<float>(mark);
    s.deClick.on = (mark % 2) == 0;
    s.noiseReduction.noiseDb = static_cast<float>(-mark);
    s.bypass = (mark % 2) != 0;
    s.deCrackleThreshold = 1.0f + static_cast<float>(mark);
    return s;
}

EngineSettings everyStageOn(float transientsDb)
{
    EngineSettings s;
    s.deClick.transientsDb = transientsDb;
    NoiseReductionSettings& nr = s.noiseReduction;
    nr.on = true;
    nr.noiseDb = -10.0f;
    nr.smoothing = 5.0f;
    nr.trebleRecoveryPercent = 100.0f;
    nr.lowpassHz = 16000.0f;
    return s;
}

int processThreadCount()
{
#ifdef __linux__
    int n = 0;
    std::error_code error;
    // The error-code forms are used so that a failed read ends the loop and returns -1 instead of
    // throwing into the test.
    for (auto it = std::filesystem::directory_iterator("/proc/self/task", error);
         !error && it != std::filesystem::directory_iterator(); it.increment(error))
        ++n;
    return error ? -1 : n;
#else
    return -1;
#endif
}

int settledThreadCount(int expected)
{
    int count = processThreadCount();
    // Gives up after 200 waits of 10 ms and returns the last count, so the caller's comparison
    // shows the real number. A count of -1 returns at once.
    for (int i = 0; i < 200 && count != expected && count >= 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        count = processThreadCount();
    }
    return count;
}

} // namespace ktr::test
