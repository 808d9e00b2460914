// Line layout rules of the text box operations, in logical units.
//
//   ellipsizeText(text, font, size, available)  the text itself when it fits
//       in available; else the longest prefix of whole code points, trailing
//       spaces removed, followed by "…" that fits; else "…" alone
//   wrapTextLines(text, font, size, available)  the lines of a word-wrapped
//       text: paragraphs at every '\n' (a final '\n' and the empty text give
//       an empty last paragraph), words at every single space (so runs of
//       spaces stay in the line), filled greedily; a word is never broken
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ktr {

inline constexpr std::string_view kEllipsis = "\xE2\x80\xA6"; // U+2026

std::string ellipsizeText(std::string_view text, int font, float size, float available);
std::vector<std::string> wrapTextLines(std::string_view text, int font, float size, float available);

} // namespace ktr
