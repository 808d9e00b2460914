/*
 * Appends samples through writeRing, which splits a block at the ring's end; init and clear
 * restart the running count, so positions taken earlier no longer hold.
 */
#include "engine/ring_buffer.h"

#include "engine/ring_copy.h"

#include <algorithm>
#include <bit>

namespace ktr {

// An atomic cannot be moved, so its value is copied; other keeps its count and mask although its
// samples are gone.
RingBuffer::RingBuffer(RingBuffer&& other) noexcept
    : data(std::move(other.data)),
      written(other.written.load(std::memory_order_relaxed)),
      mask(other.mask)
{
}

RingBuffer& RingBuffer::operator=(RingBuffer&& other) noexcept
{
    data = std::move(other.data);
    written.store(other.written.load(std::memory_order_relaxed), std::memory_order_relaxed);
    mask = other.mask;
    return *this;
}

void RingBuffer::init(std::int64_t n)
{
    // For n = 1000 the size is 1024 and mask 1023, so position 1030 lands at index 6.
    const std::uint64_t size = n <= 1 ? 1u : std::bit_ceil(static_cast<std::uint64_t>(n));
    data.assign(static_cast<std::size_t>(size), 0.0f);
    mask = static_cast<std::int64_t>(size) - 1;
    written.exchange(0);
}

void RingBuffer::write(const float* src, std::int32_t n)
{
    if (data.empty() || n <= 0)
        return;
    const std::int64_t start = written.load(std::memory_order_relaxed);
    writeRing(data.data(), mask, start, src, n);
    written.store(start + n, std::memory_order_release);
}

void RingBuffer::clear()
{
    std::fill(data.begin(), data.end(), 0.0f);
    written.exchange(0);
}

} // namespace ktr
