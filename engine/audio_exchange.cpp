// The audio thread's side of the exchange: each block goes into every
// channel's input ring, and the same number of samples comes back from its
// output ring exactly ringLatency positions behind.

#include "engine/engine_host.h"
#include "engine/ring_copy.h"
#include "engine/thread_yield.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <thread>

namespace ktr {

namespace {

// A late worker is usually only microseconds behind: yield this often before
// sleeping.
constexpr int kLateYields = 64;
constexpr std::chrono::microseconds kLateSleep{200};

// Whether any sample is infinite or NaN: all exponent bits set, which
// carries into the sign bit when one more exponent step is added. Integer
// arithmetic without branches, so the compiler vectorises the common case.
bool anyNonFinite(const float* samples, std::int32_t n)
{
    constexpr std::uint32_t kExponent = 0x7f800000u;
    constexpr std::uint32_t kExponentStep = 0x00800000u;
    std::uint32_t carry = 0;
    for (std::int32_t j = 0; j < n; ++j)
        carry |= (std::bit_cast<std::uint32_t>(samples[j]) & kExponent) + kExponentStep;
    return (carry & 0x80000000u) != 0;
}

// Non-finite samples from upstream would poison every later output of the
// filters and histories; they enter the engine as silence.
void replaceNonFinite(float* samples, std::int32_t n)
{
    if (!anyNonFinite(samples, n))
        return;
    for (std::int32_t j = 0; j < n; ++j)
        if (!std::isfinite(samples[j]))
            samples[j] = 0.0f;
}

void waitForOutput(ChannelWorker& worker, std::int64_t needed)
{
    if (worker.outputAvailable.load(std::memory_order_acquire) >= needed)
        return;
    worker.urgent.exchange(true);
    worker.firstStage.wake();
    worker.secondStage.wake();
    int yields = 0;
    while (worker.outputAvailable.load(std::memory_order_acquire) < needed) {
        if (yields < kLateYields) {
            ++yields;
            yieldThread();
        } else {
            std::this_thread::sleep_for(kLateSleep);
        }
    }
    worker.urgent.exchange(false);
}

} // namespace

void EngineHost::appendInputHistory(std::int32_t channel, const float* src, std::int32_t n)
{
    if (channel < 0 || static_cast<std::size_t>(channel) >= channels.size())
        return;
    channels[static_cast<std::size_t>(channel)].inputHistory.write(src, n);
}

void EngineHost::processBlock(float* const* channelData, std::int32_t count,
                              std::int32_t numSamples)
{
    const std::int32_t m = std::min(static_cast<std::int32_t>(workers.size()), count);
    if (numSamples <= 0 || m <= 0)
        return;
    // Channels the engine was not prepared for would come out undelayed
    // beside delayed ones: silence them instead.
    for (std::int32_t i = m; i < count; ++i)
        if (channelData[i] != nullptr)
            std::fill_n(channelData[i], numSamples, 0.0f);

    const std::int64_t mask = ringSize - 1;
    for (std::int64_t offset = 0; offset < numSamples; offset += blockSize) {
        const auto n = static_cast<std::int32_t>(
            std::min<std::int64_t>(blockSize, static_cast<std::int64_t>(numSamples) - offset));

        // Every channel's input history is complete before any worker sees
        // the block, so a stereo partner's history never lags its own input.
        for (std::int32_t i = 0; i < m; ++i) {
            float* samples = channelData[i] + offset;
            replaceNonFinite(samples, n);
            appendInputHistory(i, samples, n);
        }
        // Hand every channel over before the first wait, so that all
        // channels' workers run while the audio thread waits for channel 0.
        for (std::int32_t i = 0; i < m; ++i) {
            float* samples = channelData[i] + offset;
            ChannelWorker& worker = *workers[static_cast<std::size_t>(i)];
            const std::int64_t written = worker.inputWritten.load(std::memory_order_relaxed);
            writeRing(worker.inputRing.data(), inputRingSize - 1, written, samples, n);
            worker.inputWritten.store(written + n, std::memory_order_release);
        }

        for (std::int32_t i = 0; i < m; ++i) {
            float* samples = channelData[i] + offset;
            ChannelWorker& worker = *workers[static_cast<std::size_t>(i)];
            const std::int64_t p = worker.outputRead;
            waitForOutput(worker, p + n);
            // Output positions below ringLatency carry no input yet.
            const std::int64_t silent = std::clamp<std::int64_t>(ringLatency - p, 0, n);
            std::fill_n(samples, silent, 0.0f);
            readRing(worker.outputRing.data(), mask, p + silent, samples + silent, n - silent);
            worker.outputRead = p + n;
        }
    }
}

} // namespace ktr
