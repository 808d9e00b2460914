#pragma once
// replaceSorted: replaces one value of an ascending float list by another
// and keeps the list sorted, as running order statistics do once per frame.
//
//   replaceSorted (list, size, leaving, entering)
//
// The leaving value is found by binary search on long lists and by one
// counting pass on short ones (the first entry not less than it, at most
// size - 1; both give the same place); the entries between its place and the
// entering value's place move by one and the entering value takes the free
// place. Gives exactly the list of the step-by-step shift: entries are only
// moved, never recomputed. Values must not be NaN.

#include <cstdint>

namespace ktr {

void replaceSorted(float* list, std::int32_t size, float leaving, float entering);

} // namespace ktr
