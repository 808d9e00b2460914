// The embedded fonts parsed by stb_truetype, once per process.
//
//   fonts()           the four parsed fonts, indexed by FontId; parsed on first
//                     use (thread-safe) and kept until the module is unloaded
//   parsedFont(font)  one of them, or null for an index outside 0..3 or a font
//                     that failed to parse
#pragma once

#include <stb_truetype.h>

#include <array>

#include "editor/canvas/font_id.h"

namespace ktr {

const std::array<stbtt_fontinfo, kFontCount>& fonts();
const stbtt_fontinfo* parsedFont(int font);

} // namespace ktr
