#pragma once
// Shared by the state fuzz targets: the bytes an object's getState writes,
// and whether a normalized value is one a parameter can hold.

#include "tests/fuzz/fuzz_check.h"
#include "tests/plugin/state_bytes.h"

#include <cmath>

namespace ktr::test {

template <typename Component>
Bytes savedState(Component& component)
{
    Steinberg::MemoryStream stream;
    FUZZ_CHECK(component.getState(&stream) == Steinberg::kResultOk, "getState failed");
    return contents(stream);
}

inline bool holdable(double v)
{
    return std::isfinite(v) && v >= 0.0 && v <= 1.0;
}

} // namespace ktr::test
