/*
 * Ties each font index to its name, its bytes and their length, as constant data that the font
 * parser reads in place.
 */
#include "editor/canvas/embedded_fonts.h"

#include "editor/canvas/font_data_mono_semibold.h"
#include "editor/canvas/font_data_sans_bold.h"
#include "editor/canvas/font_data_sans_medium.h"
#include "editor/canvas/font_data_sans_semibold.h"

namespace ktr {

// Rows must follow the FontId order, since the id is the index.
extern const EmbeddedFont kEmbeddedFonts[kFontCount] = {
    {"IBM Plex Sans Medium", kFontSansMediumData, kFontSansMediumDataSize},
    {"IBM Plex Sans SemiBold", kFontSansSemiBoldData, kFontSansSemiBoldDataSize},
    {"IBM Plex Sans Bold", kFontSansBoldData, kFontSansBoldDataSize},
    {"IBM Plex Mono SemiBold", kFontMonoSemiBoldData, kFontMonoSemiBoldDataSize},
};

} // namespace ktr
