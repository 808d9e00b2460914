/*
 * Routes the plain, array, nothrow and sized forms of global new and delete through malloc and
 * free, with switches to refuse requests and to count them. The throwing forms go through
 * allocate, which consults the shared atomics, and the nothrow forms wrap it. The flags and totals
 * are shared by all threads, while a thread-local mark singles out the thread that started the
 * count.
 */
#include "tests/support/replaced_allocator.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<bool> failing{false};
std::atomic<bool> counting{false};
std::atomic<long> allAllocations{0};
std::atomic<long> countingThreadAllocations{0};
std::atomic<long> everAllocated{0};
thread_local bool onCountingThread = false;

void* allocate(std::size_t size)
{
    // Tested before the counters, so a refused request appears in none of them.
    if (failing.load())
        throw std::bad_alloc();
    everAllocated.fetch_add(1, std::memory_order_relaxed);
    if (counting.load(std::memory_order_relaxed)) {
        allAllocations.fetch_add(1, std::memory_order_relaxed);
        if (onCountingThread)
            countingThreadAllocations.fetch_add(1, std::memory_order_relaxed);
    }
    // malloc(0) may return null, which would look like exhaustion here, while operator new has to
    // return a non-null pointer even for size 0.
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* allocateOrNull(std::size_t size) noexcept
{
    // An exception leaving a noexcept function would end the program, so bad_alloc becomes null
    // here.
    try {
        return allocate(size);
    } catch (...) {
        return nullptr;
    }
}

} // namespace

namespace ktr::test {

void setAllocationsFail(bool fail)
{
    failing = fail;
}

void startCountingAllocations()
{
    // Both totals are cleared before counting goes on, so no allocation counted under the new run
    // is wiped by the reset.
    allAllocations = 0;
    countingThreadAllocations = 0;
    onCountingThread = true;
    counting = true;
}

void stopCountingAllocations()
{
    // Call this on the thread that started the count: the mark it clears is thread-local. The
    // totals stay readable until the next start.
    counting = false;
    onCountingThread = false;
}

long countedAllocations()
{
    return allAllocations.load();
}

long countedOnCountingThread()
{
    return countingThreadAllocations.load();
}

long allocationCount()
{
    // Starting a count does not reset this total, so compare two readings.
    return everAllocated.load();
}

} // namespace ktr::test

void* operator new(std::size_t size)
{
    return allocate(size);
}
void* operator new[](std::size_t size)
{
    return allocate(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return allocateOrNull(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return allocateOrNull(size);
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete[](void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}
