#pragma once
// RingBuffer: a channel's raw input history.
//
// Samples live in a power-of-two vector; `written` counts every sample ever
// appended, so sample k sits at data[k & mask]. One thread appends (the audio
// thread) and another may read behind it without a lock: write stores the
// samples first and then publishes `written` with a release store, and a
// reader loads `written` (acquire) before it reads any sample below it.
//
// init allocates; write and clear never do. Moving is only allowed while no
// other thread touches either ring.

#include <atomic>
#include <cstdint>
#include <vector>

namespace ktr {

struct RingBuffer {
    RingBuffer() = default;
    RingBuffer(RingBuffer&& other) noexcept;
    RingBuffer& operator=(RingBuffer&& other) noexcept;
    RingBuffer(const RingBuffer&) = delete;
    RingBuffer& operator=(const RingBuffer&) = delete;

    // Size := the smallest power of two >= n (1 for n <= 1), all zeros,
    // nothing written.
    void init(std::int64_t n);
    // Appends n samples; does nothing before init.
    void write(const float* src, std::int32_t n);
    // All samples to zero and `written` to 0; keeps the size.
    void clear();

    std::vector<float> data;
    std::atomic<std::int64_t> written{0};
    std::int64_t mask = 0;
};

} // namespace ktr
