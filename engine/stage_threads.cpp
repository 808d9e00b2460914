// The two stage threads of every channel: start, pause, resume, stop, and the
// thread bodies that move audio from ring to ring in chunks.
//
// A thread body lets no exception out: a stage that throws marks its channel
// failed from the chunk it was working on, and from that stream position on
// the first stage only advances its position and the second stage copies the
// input to the output at the full processing delay, so the channel passes
// audio through at the reported latency. A failure in the handshake itself
// leaves the thread counted as parked.

#include "engine/engine_host.h"
#include "engine/ring_copy.h"

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <system_error>

namespace ktr {

namespace {

void startThread(std::thread& thread, EngineTestSeam* seam, EngineHost* host,
                 void (EngineHost::*body)(std::int32_t), std::int32_t channel)
{
    if (thread.joinable())
        std::terminate();  // a running thread would be lost
    if (seam != nullptr && seam->threadStartBudget == 0)
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    if (seam != nullptr && seam->threadStartBudget > 0)
        --seam->threadStartBudget;
    thread = std::thread(body, host, channel);
}

AppliedPositions* appliedLog(EngineTestSeam* seam, std::int32_t channel, int stage)
{
    if (seam == nullptr || channel >= EngineTestSeam::kMaxChannels)
        return nullptr;
    return &seam->applied[static_cast<std::size_t>(channel)][static_cast<std::size_t>(stage)];
}

void injectFault(const EngineTestSeam* seam, std::int32_t channel, int stage, std::int64_t position)
{
    if (seam != nullptr && seam->failStageAt.channel == channel && seam->failStageAt.stage == stage &&
        position >= seam->failStageAt.position)
        throw std::runtime_error("stage fault injected by a test");
}

// A stage whose handshake failed can take no further part: it counts as
// parked from now on, so that pauses and releases do not wait for it.
void abandonStage(ChannelWorker& worker, WorkerSlot& slot)
{
    worker.failFrom(slot.position);
    try {
        std::lock_guard<std::mutex> lock(slot.mutex);
        slot.paused.exchange(true);
    } catch (...) {
        slot.paused.exchange(true);
    }
    slot.cv.notify_all();
}

} // namespace

void EngineHost::startWorkers()
{
    for (std::size_t i = 0; i < workers.size(); ++i) {
        ChannelWorker& worker = *workers[i];
        for (WorkerSlot* slot : {&worker.firstStage, &worker.secondStage}) {
            slot->stop.exchange(false);
            slot->pause.exchange(false);
        }
        const auto channel = static_cast<std::int32_t>(i);
        startThread(worker.firstStage.thread, testSeam, this, &EngineHost::runFirstStage, channel);
        startThread(worker.secondStage.thread, testSeam, this, &EngineHost::runSecondStage, channel);
    }
}

void EngineHost::release()
{
    for (const auto& worker : workers) {
        worker->firstStage.requestStop();
        worker->secondStage.requestStop();
    }
    for (const auto& worker : workers) {
        if (worker->firstStage.thread.joinable())
            worker->firstStage.thread.join();
        if (worker->secondStage.thread.joinable())
            worker->secondStage.thread.join();
    }
    workers.clear();
    channels.clear();
    ringLatency = 0;
    ringSize = 1;
    inputRingSize = 1;
}

void EngineHost::pauseWorkers()
{
    for (const auto& worker : workers) {
        worker->firstStage.requestPause();
        worker->secondStage.requestPause();
    }
    for (const auto& worker : workers) {
        worker->firstStage.waitPaused();
        worker->secondStage.waitPaused();
    }
}

void EngineHost::resumeWorkers()
{
    for (const auto& worker : workers) {
        worker->firstStage.resume();
        worker->secondStage.resume();
    }
}

void EngineHost::runFirstStage(std::int32_t i)
{
    ChannelWorker& worker = *workers[static_cast<std::size_t>(i)];
    ChannelEngine& channel = channels[static_cast<std::size_t>(i)];
    WorkerSlot& slot = worker.firstStage;
    const std::int64_t mask = ringSize - 1;
    // Read once: tests install the seam before the threads start.
    EngineTestSeam* const seam = testSeam;
    AppliedPositions* log = appliedLog(seam, i, 0);

    try {
        channel.warmUpFirstStage();
    } catch (...) {
        worker.failFrom(0);
    }
    try {
        while (slot.waitForWork(worker.inputWritten)) {
            const std::int64_t target = worker.inputWritten.load(std::memory_order_acquire);
            while (target > slot.position && !slot.pause.load() && !slot.stop.load()) {
                std::int64_t limit = target;
                bool ran = false;
                if (!worker.hasFailed()) {
                    try {
                        limit = channel.applyDueSettings(slot, target, 0,
                                                         &ChannelEngine::applyDeClickSettings, log);
                        const auto n = static_cast<std::int32_t>(
                            std::min<std::int64_t>(limit - slot.position, kWorkerChunk));
                        if (n <= 0)
                            break;
                        injectFault(seam, i, 0, slot.position);
                        readRing(worker.inputRing.data(), inputRingSize - 1, slot.position,
                                 worker.firstStageInput.data(), n);
                        channel.processFirstStage(worker.firstStageInput.data(),
                                                  worker.processedChunk.data(),
                                                  worker.dryChunk.data(), n);
                        ran = true;
                    } catch (...) {
                        // Stored before the positions that follow are published.
                        worker.failFrom(slot.position);
                    }
                }
                const auto n = static_cast<std::int32_t>(
                    std::min<std::int64_t>(limit - slot.position, kWorkerChunk));
                if (ran) {
                    writeRing(worker.processedRing.data(), mask, slot.position,
                              worker.processedChunk.data(), n);
                    writeRing(worker.dryRing.data(), mask, slot.position, worker.dryChunk.data(), n);
                }
                slot.position += n;
                worker.firstStageDone.store(slot.position, std::memory_order_release);
                // A late audio thread cannot afford the second stage's poll.
                if (worker.urgent.load())
                    worker.secondStage.wake();
            }
        }
    } catch (...) {
        abandonStage(worker, slot);
    }
}

void EngineHost::runSecondStage(std::int32_t i)
{
    ChannelWorker& worker = *workers[static_cast<std::size_t>(i)];
    ChannelEngine& channel = channels[static_cast<std::size_t>(i)];
    WorkerSlot& slot = worker.secondStage;
    const std::int64_t mask = ringSize - 1;
    EngineTestSeam* const seam = testSeam;
    AppliedPositions* log = appliedLog(seam, i, 1);
    // The second stage's stream lags the input by the first stage's delay.
    const std::int32_t stampDelay = channel.firstStageDelay();
    const std::int32_t passDelay = channel.processingDelay();

    try {
        channel.warmUpSecondStage();
    } catch (...) {
        worker.failFrom(0);
    }
    try {
        while (slot.waitForWork(worker.firstStageDone)) {
            const std::int64_t target = worker.firstStageDone.load(std::memory_order_acquire);
            while (slot.position < target && !slot.pause.load() && !slot.stop.load()) {
                // Normal chunks end where the channel failed; pass-through
                // starts exactly there.
                const std::int64_t failedFrom = worker.failedFrom.load();
                const bool passing = slot.position >= failedFrom;
                std::int64_t limit = passing ? target : std::min(target, failedFrom);
                bool ran = false;
                if (!passing) {
                    try {
                        limit = channel.applyDueSettings(slot, limit, stampDelay,
                                                         &ChannelEngine::applySecondStageSettings, log);
                        const auto n = static_cast<std::int32_t>(
                            std::min<std::int64_t>(limit - slot.position, kWorkerChunk));
                        if (n <= 0)
                            break;
                        injectFault(seam, i, 1, slot.position);
                        readRing(worker.processedRing.data(), mask, slot.position,
                                 worker.secondStageProcessed.data(), n);
                        readRing(worker.dryRing.data(), mask, slot.position,
                                 worker.secondStageDry.data(), n);
                        channel.processSecondStage(worker.secondStageProcessed.data(),
                                                   worker.secondStageDry.data(),
                                                   worker.secondStageOutput.data(), n);
                        ran = true;
                    } catch (...) {
                        worker.failFrom(slot.position);
                    }
                }
                const auto n = static_cast<std::int32_t>(
                    std::min<std::int64_t>(limit - slot.position, kWorkerChunk));
                if (!ran)
                    passInputThrough(worker, slot.position - passDelay, n);
                writeRing(worker.outputRing.data(), mask, slot.position + ringLatency,
                          worker.secondStageOutput.data(), n);
                slot.position += n;
                worker.outputAvailable.store(slot.position + ringLatency, std::memory_order_release);
            }
        }
    } catch (...) {
        abandonStage(worker, slot);
    }
}

void EngineHost::passInputThrough(ChannelWorker& worker, std::int64_t from, std::int32_t n)
{
    // The input ring still holds these samples: the audio thread runs at most
    // ringLatency and one block ahead of this stage, and the processing
    // delay stays well inside the rest of the ring.
    float* out = worker.secondStageOutput.data();
    const auto silent = static_cast<std::int32_t>(std::clamp<std::int64_t>(-from, 0, n));
    std::fill_n(out, silent, 0.0f);
    readRing(worker.inputRing.data(), inputRingSize - 1, from + silent, out + silent, n - silent);
}

} // namespace ktr
