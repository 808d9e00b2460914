#pragma once
// Peak and extent of a crackle in the detector output.
//
//   isCracklePeak (det, n, l, h)
//       det[l] is the largest value within l - h .. l + h (clipped to the
//       block); an earlier equal value blocks it, a later one does not, so a
//       flat top yields exactly one peak.
//   measureCrackleExtent (det, n, l, widest, level, bridge)
//       grows [first, last] from l while the detector stays above level,
//       bridging dips of up to bridge - 1 samples, and looks no further than
//       widest + 1 samples from l on either side.

#include <cstdint>

namespace ktr {

struct CrackleExtent {
    std::int64_t first = 0;
    std::int64_t last = 0;
};

bool isCracklePeak(const double* det, std::int64_t n, std::int64_t l, std::int64_t h);

CrackleExtent measureCrackleExtent(const double* det, std::int64_t n, std::int64_t l, std::int64_t widest,
                                   double level, std::int64_t bridge);

} // namespace ktr
