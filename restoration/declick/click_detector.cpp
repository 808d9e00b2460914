#include "restoration/declick/declicker.h"

namespace ktr {

void DeClicker::detect(std::int64_t, std::int64_t) {}

} // namespace ktr
