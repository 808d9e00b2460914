/*
 * Replaces the global operator new and delete so that heap use can be measured while a program
 * runs. The forms of new go through take and those of delete through give, which keep a shared
 * count of bytes held; take also raises the peak. A caller resets the peak, runs the work, then
 * reads the peak against the bytes held.
 */
#include "bench/heap_meter.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<std::size_t> heldBytes{0};
std::atomic<std::size_t> peakBytes{0};

void* take(std::size_t n, std::size_t alignment = 0)
{
    // A request for 0 bytes takes 1, since operator new must return a non-null pointer.
    void* p = alignment == 0 ? std::malloc(n == 0 ? 1 : n) : memalign(alignment, n == 0 ? 1 : n);
    if (p == nullptr)
        throw std::bad_alloc();
    // The allocator's usable size, often above n, is what give can find again from the pointer
    // alone, so both sides of the count agree.
    const std::size_t size = malloc_usable_size(p);
    const std::size_t now = heldBytes.fetch_add(size, std::memory_order_relaxed) + size;
    std::size_t peak = peakBytes.load(std::memory_order_relaxed);
    // A failed exchange reloads peak, so the loop ends once this value is stored or another
    // thread's is at least as high.
    while (now > peak && !peakBytes.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
    }
    return p;
}

void give(void* p)
{
    if (p == nullptr)
        return;
    // The size has to be read before the block is freed.
    heldBytes.fetch_sub(malloc_usable_size(p), std::memory_order_relaxed);
    std::free(p);
}

} // namespace

namespace ktr::bench {

std::size_t heapNow()
{
    return heldBytes.load(std::memory_order_relaxed);
}

std::size_t heapPeak()
{
    return peakBytes.load(std::memory_order_relaxed);
}

void resetHeapPeak()
{
    peakBytes.store(heldBytes.load(std::memory_order_relaxed), std::memory_order_relaxed);
}

} // namespace ktr::bench

void* operator new(std::size_t n)
{
    return take(n);
}

void* operator new[](std::size_t n)
{
    return take(n);
}

void operator delete(void* p) noexcept
{
    give(p);
}

void operator delete[](void* p) noexcept
{
    give(p);
}

// The size passed in is ignored, as give asks the allocator.
void operator delete(void* p, std::size_t) noexcept
{
    give(p);
}

void operator delete[](void* p, std::size_t) noexcept
{
    give(p);
}

// The aligned forms (AlignedVector's storage) counted the same way.
void* operator new(std::size_t n, std::align_val_t alignment)
{
    return take(n, static_cast<std::size_t>(alignment));
}

void* operator new[](std::size_t n, std::align_val_t alignment)
{
    return take(n, static_cast<std::size_t>(alignment));
}

void operator delete(void* p, std::align_val_t) noexcept
{
    give(p);
}

void operator delete[](void* p, std::align_val_t) noexcept
{
    give(p);
}

void operator delete(void* p, std::size_t, std::align_val_t) noexcept
{
    give(p);
}

void operator delete[](void* p, std::size_t, std::align_val_t) noexcept
{
    give(p);
}
