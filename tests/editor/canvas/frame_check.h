// Bit-exact comparison of a canvas frame with its reference image.
//
// expectFrameMatchesGolden(canvas, name) writes the frame to
// <build>/tests/editor/canvas/<name>.png and compares it pixel for pixel with
// golden/<name>.png. With KTR_UPDATE_GOLDEN=1 in the environment it rewrites
// the reference instead (look at the new image before committing it).
#pragma once

#include <string>

#include "editor/canvas/canvas.h"

namespace ktr::test {

void expectFrameMatchesGolden(const Canvas& canvas, const std::string& name);

} // namespace ktr::test
