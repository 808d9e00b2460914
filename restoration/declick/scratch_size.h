#pragma once
// growTo (v, n): v holds at least n elements afterwards. Scratch vectors
// that the analyses reuse with changing lengths only grow, so a call does
// not clear (value-initialise) what it is about to overwrite; callers use
// the first n elements only.

#include <cstddef>
#include <vector>

namespace ktr {

template <typename T, typename Allocator>
void growTo(std::vector<T, Allocator>& v, std::size_t n)
{
    if (v.size() < n)
        v.resize(n);
}

} // namespace ktr
