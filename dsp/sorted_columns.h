#pragma once
// replaceSortedColumns: replaceSorted on many equally long ascending lists at
// once, stored column by column, as running temporal order statistics of
// every bin of a spectrum are.
//
//   replaceSortedColumns (lists, size, columns, leaving, entering)
//
// lists[k * columns + c] is entry k (0 .. size - 1) of list c
// (0 .. columns - 1). Every list c replaces leaving[c] by entering[c] and ends
// exactly as replaceSorted leaves it: the first entry not less than the
// leaving value (at most size - 1) gives way, the entries between it and the
// entering value's place move by one, and the entering value takes the free
// place. Entries are only moved, never recomputed.
//
// Cost: with AVX (chosen once at run time), eight lists at a time by two
// branch-free passes over their rows (one counts both places, one moves);
// the rest one by one. Allocates nothing. size must be at least 1.
//
//   replaceSortedColumns (lists, size, columns, stride, leaving, entering)
//
// The same with the rows `stride` (at least columns) values apart: entry k
// of list c at lists[k * stride + c].
//
//   replaceHeldSortedColumns (lists, size, columns, leaving, entering)
//   replaceHeldSortedColumns (lists, size, columns, stride, leaving, entering)
//
// The same for lists whose every list is ascending, holds its leaving value
// and holds neither NaN nor -0, as the running windows of one value per
// frame are: then each entry's new value follows from itself and its two
// neighbours, in one branch-free pass (with AVX, sixteen lists at a time
// with AVX-512) with no counting. Returns
// false, after running replaceSortedColumns instead, when an entering value
// is NaN or -0: from then on the lists need not meet the conditions, and
// only replaceSortedColumns serves them.

#include <cstddef>
#include <cstdint>

namespace ktr {

void replaceSortedColumns(float* lists, std::int32_t size, std::int32_t columns, std::ptrdiff_t stride,
                          const float* leaving, const float* entering);

bool replaceHeldSortedColumns(float* lists, std::int32_t size, std::int32_t columns, std::ptrdiff_t stride,
                              const float* leaving, const float* entering);

inline void replaceSortedColumns(float* lists, std::int32_t size, std::int32_t columns, const float* leaving,
                                 const float* entering)
{
    replaceSortedColumns(lists, size, columns, columns, leaving, entering);
}

inline bool replaceHeldSortedColumns(float* lists, std::int32_t size, std::int32_t columns,
                                     const float* leaving, const float* entering)
{
    return replaceHeldSortedColumns(lists, size, columns, columns, leaving, entering);
}

} // namespace ktr
