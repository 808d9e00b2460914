// The two stage threads of every channel: start, pause, resume, stop, and the
// thread bodies that move audio from ring to ring in chunks.

#include "engine/engine_host.h"
#include "engine/ring_copy.h"

#include <algorithm>
#include <exception>
#include <system_error>

namespace ktr {

namespace {

void startThread(std::thread& thread, std::int32_t& budget, EngineHost* host,
                 void (EngineHost::*body)(std::int32_t), std::int32_t channel)
{
    if (thread.joinable())
        std::terminate();  // a running thread would be lost
    if (budget == 0)
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    if (budget > 0)
        --budget;
    thread = std::thread(body, host, channel);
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
        startThread(worker.firstStage.thread, threadStartBudget, this, &EngineHost::runFirstStage,
                    channel);
        startThread(worker.secondStage.thread, threadStartBudget, this,
                    &EngineHost::runSecondStage, channel);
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

    while (slot.waitForWork(worker.inputWritten)) {
        const std::int64_t target = worker.inputWritten.load(std::memory_order_acquire);
        while (target > slot.position && !slot.pause.load() && !slot.stop.load()) {
            const std::int64_t limit =
                channel.applyDueSettings(slot, target, &ChannelEngine::applyDeClickSettings);
            const std::int64_t n64 = std::min<std::int64_t>(limit - slot.position, kWorkerChunk);
            if (n64 <= 0)
                break;
            const auto n = static_cast<std::int32_t>(n64);
            readRing(worker.inputRing.data(), mask, slot.position, worker.firstStageInput.data(), n);
            channel.processFirstStage(worker.firstStageInput.data(), worker.processedChunk.data(),
                                      worker.dryChunk.data(), n);
            writeRing(worker.processedRing.data(), mask, slot.position,
                      worker.processedChunk.data(), n);
            writeRing(worker.dryRing.data(), mask, slot.position, worker.dryChunk.data(), n);
            slot.position += n;
            worker.firstStageDone.store(slot.position, std::memory_order_release);
            // A late audio thread cannot afford the second stage's poll.
            if (worker.urgent.load())
                worker.secondStage.wake();
        }
    }
}

void EngineHost::runSecondStage(std::int32_t i)
{
    ChannelWorker& worker = *workers[static_cast<std::size_t>(i)];
    ChannelEngine& channel = channels[static_cast<std::size_t>(i)];
    WorkerSlot& slot = worker.secondStage;
    const std::int64_t mask = ringSize - 1;

    while (slot.waitForWork(worker.firstStageDone)) {
        const std::int64_t target = worker.firstStageDone.load(std::memory_order_acquire);
        while (slot.position < target && !slot.pause.load() && !slot.stop.load()) {
            const std::int64_t limit =
                channel.applyDueSettings(slot, target, &ChannelEngine::applySecondStageSettings);
            const std::int64_t n64 = std::min<std::int64_t>(limit - slot.position, kWorkerChunk);
            if (n64 <= 0)
                break;
            const auto n = static_cast<std::int32_t>(n64);
            readRing(worker.processedRing.data(), mask, slot.position,
                     worker.secondStageProcessed.data(), n);
            readRing(worker.dryRing.data(), mask, slot.position, worker.secondStageDry.data(), n);
            channel.processSecondStage(worker.secondStageProcessed.data(),
                                       worker.secondStageDry.data(),
                                       worker.secondStageOutput.data(), n);
            writeRing(worker.outputRing.data(), mask, slot.position + ringLatency,
                      worker.secondStageOutput.data(), n);
            slot.position += n;
            worker.outputAvailable.store(slot.position + ringLatency, std::memory_order_release);
        }
    }
}

} // namespace ktr
