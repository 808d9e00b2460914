/*
 * Routes the global new and delete through malloc and free, with one process-wide atomic flag that
 * makes plain and array new throw std::bad_alloc. The delete forms ignore the flag, so memory can
 * still be released while allocation fails.
 */
#include "tests/editor/canvas/failing_allocator.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<bool> gFailAllocations{false};
}

namespace ktr::test {
void setAllocationsFail(bool fail)
{
    gFailAllocations = fail;
}
} // namespace ktr::test

void* operator new(std::size_t size)
{
    if (gFailAllocations.load()) throw std::bad_alloc();
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size)
{
    return operator new(size);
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
