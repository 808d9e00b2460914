#pragma once
// AlignedVector<T>: a std::vector whose storage starts on a 64-byte boundary
// (one cache line, one 512-bit register), for the buffers that transforms
// and the widest kernels stream through in place: there a 512-bit load or
// store that straddles two cache lines costs about a quarter of the pass.
// Otherwise a plain std::vector; only construction and resizing allocate.

#include <cstddef>
#include <new>
#include <vector>

namespace ktr {

inline constexpr std::size_t kBufferAlignment = 64;

template <typename T>
struct CacheLineAllocator {
    using value_type = T;

    CacheLineAllocator() noexcept = default;
    template <typename U>
    CacheLineAllocator(const CacheLineAllocator<U>&) noexcept
    {
    }

    T* allocate(std::size_t n)
    {
        return static_cast<T*>(::operator new(n * sizeof(T), std::align_val_t{kBufferAlignment}));
    }

    void deallocate(T* p, std::size_t) noexcept { ::operator delete(p, std::align_val_t{kBufferAlignment}); }

    template <typename U>
    bool operator==(const CacheLineAllocator<U>&) const noexcept
    {
        return true;
    }
};

template <typename T>
using AlignedVector = std::vector<T, CacheLineAllocator<T>>;

} // namespace ktr
