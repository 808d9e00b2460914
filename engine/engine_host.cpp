#include "engine/engine_host.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <stdexcept>

namespace ktr {

EngineHost::~EngineHost()
{
    release();
}

void EngineHost::prepare(double rate, std::int32_t count, std::int32_t maxSamplesPerBlock,
                         const EngineSettings& settings)
{
    try {
        setup(rate, count, std::max(maxSamplesPerBlock, kMinEngineBlockSize));
        queueSettings(settings);
        reset();
    } catch (...) {
        // No half-built engine: without workers processBlock passes audio
        // through and nothing waits on a thread that does not run.
        release();
        throw;
    }
}

void EngineHost::setup(double rate, std::int32_t count, std::int32_t size)
{
    // Refused before anything is touched; prepare then releases the engine.
    if (!isEngineSampleRate(rate))
        throw std::invalid_argument("sample rate outside the engine's range");
    release();
    try {
        sampleRate = rate;
        ringLatency = static_cast<std::int32_t>(std::llround(rate * kRingLatencySeconds));
        blockSize = std::max(size, kMinEngineBlockSize);
        setChannelCount(rate, count);
        applySettingsNow(latestSettings);
        // The audio thread writes at most one block beyond the ring latency
        // ahead of the second stage's position, and passing the input
        // through reads the processing delay further back; a block of room
        // is kept on top of both.
        const std::int64_t inFlight = inputAhead();
        ringSize = static_cast<std::int64_t>(std::bit_ceil(static_cast<std::uint64_t>(inFlight)));
        inputRingSize = static_cast<std::int64_t>(
            std::bit_ceil(static_cast<std::uint64_t>(inFlight + channelDelay())));

        workers.clear();
        workers.reserve(channels.size());
        for (std::size_t i = 0; i < channels.size(); ++i) {
            workers.push_back(std::make_unique<ChannelWorker>());
            workers.back()->allocate(inputRingSize, ringSize, settingsQueueCapacity());
        }
        resetWorkerPositions();
        startWorkers();
    } catch (...) {
        release();
        throw;
    }
}

void EngineHost::setChannelCount(double rate, std::int32_t count)
{
    const std::size_t n = count >= 2 ? static_cast<std::size_t>(count) : 1u;
    channels.resize(n);
    for (ChannelEngine& channel : channels)
        channel.init(rate, inputAhead());
    // Links only after resizing: a resize moves the channels.
    for (ChannelEngine& channel : channels)
        channel.linkPartner(nullptr);
    if (n == 2) {
        channels[0].linkPartner(&channels[1]);
        channels[1].linkPartner(&channels[0]);
    }
    applySettingsNow(appliedSettings);
}

void EngineHost::applySettingsNow(const EngineSettings& settings)
{
    appliedSettings = settings;
    for (ChannelEngine& channel : channels)
        channel.applySettings(settings);
}

void EngineHost::reset()
{
    if (testSeam != nullptr)
        testSeam->resets.fetch_add(1, std::memory_order_relaxed);
    pauseWorkers();
    applySettingsNow(latestSettings);
    resetChannels();
    resetWorkerPositions();
    resumeWorkers();
}

void EngineHost::resetChannels()
{
    for (ChannelEngine& channel : channels)
        channel.reset();
}

void EngineHost::resetWorkerPositions()
{
    for (std::size_t i = 0; i < workers.size(); ++i) {
        const auto& worker = workers[i];
        worker->inputWritten.exchange(0);
        worker->firstStageDone.exchange(0);
        worker->outputAvailable.exchange(ringLatency);
        worker->outputRead = 0;
        worker->urgent.exchange(false);
        for (WorkerSlot* slot : {&worker->firstStage, &worker->secondStage}) {
            slot->position = 0;
            std::lock_guard<std::mutex> lock(slot->queueMutex);
            slot->queue.clear();
        }
        if (testSeam != nullptr && i < testSeam->applied.size())
            for (AppliedPositions& log : testSeam->applied[i])
                log.clear();
    }
}

std::int32_t EngineHost::latencySamples() const
{
    return ringLatency + channelDelay();
}

std::int32_t EngineHost::channelDelay() const
{
    return channels.empty() ? 0 : channels[0].processingDelay();
}

std::int32_t EngineHost::settingsQueueCapacity() const
{
    // An entry waits at most until the second stage reaches its stamp plus
    // the first stage's delay; the audio thread runs up to ringLatency and one
    // block ahead of the second stage.
    const std::int64_t wait = static_cast<std::int64_t>(ringLatency) + blockSize + channelDelay();
    return static_cast<std::int32_t>(wait / kSettingsQueueSpacing + 16);
}

std::int32_t EngineHost::threadCount() const
{
    std::int32_t n = 0;
    for (const auto& worker : workers)
        n += (worker->firstStage.thread.joinable() ? 1 : 0) +
             (worker->secondStage.thread.joinable() ? 1 : 0);
    return n;
}

} // namespace ktr
