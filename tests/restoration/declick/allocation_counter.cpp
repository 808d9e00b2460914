/*
 * Counts heap allocations while an AllocationCounter lives: both operator new forms go through one
 * malloc helper that adds to a process-wide total while a flag is set. Counters share that state,
 * so a second one resets the first.
 */
#include "allocation_counter.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<bool> counting{false};
std::atomic<std::int64_t> allocations{0};

void* allocate(std::size_t size)
{
    if (counting.load(std::memory_order_relaxed))
        allocations.fetch_add(1, std::memory_order_relaxed);
    // malloc may return null for size 0, so one byte is requested and null can only mean failure.
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

} // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace ktr::test {

AllocationCounter::AllocationCounter()
{
    allocations.store(0);
    counting.store(true);
}

AllocationCounter::~AllocationCounter()
{
    counting.store(false);
}

std::int64_t AllocationCounter::count() const
{
    return allocations.load();
}

} // namespace ktr::test
