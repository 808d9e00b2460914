// kEmbeddedFonts: the four TrueType files built into the plug-in as constant
// data, indexed by FontId (IBM Plex Sans Medium, SemiBold and Bold, IBM Plex
// Mono SemiBold; TrueType outlines, 1000 units per em).
//
// The table and the bytes are constant-initialised: nothing runs at load time,
// and referencing the table pulls the data into any module it is linked into.
#pragma once

#include <cstddef>

#include "editor/canvas/font_id.h"

namespace ktr {

struct EmbeddedFont {
    const char* name;          // full font name, e.g. "IBM Plex Sans Medium"
    const unsigned char* data; // the complete TrueType file
    std::size_t size;          // its length in bytes
};

extern const EmbeddedFont kEmbeddedFonts[kFontCount];

} // namespace ktr
