#pragma once
// AppliedSettingsLog: the stage positions at which one worker thread applied
// its settings entries since the last reset, so that the exact hand-over
// position can be checked from outside.
//
// One writer (the stage thread, or the engine while the thread is parked);
// readers on any thread see the first size() positions completely, because
// each position is stored before the count that covers it. Keeps the first
// kCapacity positions and counts the rest. Never allocates.

#include <array>
#include <atomic>
#include <cstdint>

namespace ktr {

struct AppliedSettingsLog {
    static constexpr std::int32_t kCapacity = 64;

    void record(std::int64_t position)
    {
        const std::int32_t n = count.load(std::memory_order_relaxed);
        if (n < kCapacity)
            positions[static_cast<std::size_t>(n)].store(position, std::memory_order_relaxed);
        count.store(n + 1, std::memory_order_release);
    }
    void clear() { count.exchange(0); }
    // Entries applied since the last reset (may exceed kCapacity).
    std::int32_t size() const { return count.load(std::memory_order_acquire); }
    // Position of entry i, for i < min(size(), kCapacity).
    std::int64_t at(std::int32_t i) const
    {
        return positions[static_cast<std::size_t>(i)].load(std::memory_order_relaxed);
    }

    std::array<std::atomic<std::int64_t>, kCapacity> positions{};
    std::atomic<std::int32_t> count{0};
};

} // namespace ktr
