#include "restoration/declick/declicker.h"

namespace ktr {

// The decision step classifies and repairs the merged regions of a block;
// until it is in, blocks are detected and left as they are.
void DeClicker::decide(std::int64_t) {}

} // namespace ktr
