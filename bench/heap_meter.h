#pragma once
// HeapMeter: the bytes a benchmark program holds on the heap through
// operator new, now and at the most since the last resetPeak. Linking
// heap_meter.cpp replaces the global operator new and delete of the
// program (glibc's malloc_usable_size gives the size of each block freed).

#include <cstddef>

namespace ktr::bench {

std::size_t heapNow();
std::size_t heapPeak();
// The peak from now on starts at the bytes held now.
void resetHeapPeak();

} // namespace ktr::bench
