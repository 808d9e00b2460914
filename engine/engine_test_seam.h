#pragma once
// EngineTestSeam: what a test observes in a running engine and the failures
// it injects. A production engine has none (EngineHost::testSeam is null);
// the engine only looks at it where it starts a thread, resets, applies a
// settings entry or processes a chunk, never in its hot loops.
//
//   threadStartBudget   when not negative, the number of further stage
//                       threads that may start; the next start then fails the
//                       way a thread creation without resources does
//   failStageAt         channel, stage (0 first, 1 second) and stage position
//                       at whose chunk that stage throws, as a stage with a
//                       fault would; channel -1 means never
//   resets              EngineHost::reset calls
//   applied             per channel and stage, the stage positions at which
//                       settings entries were applied since the last reset
//
// AppliedPositions keeps the first kCapacity positions and counts the rest.
// One writer (the stage thread, or the engine while the thread is parked);
// readers see the first size() positions completely, because each position
// is stored before the count that covers it. Never allocates.

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

namespace ktr {

struct AppliedPositions {
    static constexpr std::int32_t kCapacity = 64;

    void record(std::int64_t position)
    {
        const std::int32_t n = count.load(std::memory_order_relaxed);
        if (n < kCapacity)
            positions[static_cast<std::size_t>(n)].store(position, std::memory_order_relaxed);
        count.store(n + 1, std::memory_order_release);
    }
    void clear() { count.exchange(0); }
    std::int32_t size() const { return count.load(std::memory_order_acquire); }
    // The recorded positions, at most kCapacity of them.
    std::vector<std::int64_t> list() const
    {
        std::vector<std::int64_t> out;
        const std::int32_t n = size() < kCapacity ? size() : kCapacity;
        for (std::int32_t i = 0; i < n; ++i)
            out.push_back(positions[static_cast<std::size_t>(i)].load(std::memory_order_relaxed));
        return out;
    }

    std::array<std::atomic<std::int64_t>, kCapacity> positions{};
    std::atomic<std::int32_t> count{0};
};

struct EngineTestSeam {
    static constexpr std::int32_t kMaxChannels = 8;

    std::int32_t threadStartBudget = -1;
    struct StageFault {
        std::int32_t channel = -1;
        std::int32_t stage = 0;
        std::int64_t position = 0;
    } failStageAt;
    std::atomic<std::uint64_t> resets{0};
    std::array<std::array<AppliedPositions, 2>, kMaxChannels> applied{};
};

} // namespace ktr
