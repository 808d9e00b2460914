// The editor's colours (0xRRGGBB) and its dim opacity.
#pragma once

#include <cstdint>

namespace ktr::ui {

inline constexpr std::uint32_t kColourBackground = 0x16181B;   // panel, dark text on accent, dims
inline constexpr std::uint32_t kColourPanel = 0x1A1C20;        // section headers, side panels
inline constexpr std::uint32_t kColourTopBar = 0x121417;       // top bar, scrollbar track
inline constexpr std::uint32_t kColourField = 0x1D2024;        // value, preset and segment boxes
inline constexpr std::uint32_t kColourFieldEditing = 0x0F1113; // a box being typed in
inline constexpr std::uint32_t kColourLineDark = 0x23272B;     // under an open header, top bar divider
inline constexpr std::uint32_t kColourLine = 0x2A2E33;         // separators, tracks, switch off, border
inline constexpr std::uint32_t kColourFieldOutline = 0x33383E; // box outlines, segment separators
inline constexpr std::uint32_t kColourOutline = 0x3A3F46;      // buttons, switch and info rings, thumb
inline constexpr std::uint32_t kColourMuted = 0x5A5F66;        // inactive fader, disabled text
inline constexpr std::uint32_t kColourInactiveCap = 0x8A8F96;  // centre of an inactive cap
inline constexpr std::uint32_t kColourGrey = 0xA3A9B1;         // subtitles, ranges, help, knob off
inline constexpr std::uint32_t kColourText = 0xCFCABF;         // button and segment labels, chevrons
inline constexpr std::uint32_t kColourLight = 0xECE7DD;        // titles, labels, active cap centre
inline constexpr std::uint32_t kColourBright = 0xF6F1E7;       // active value text, preset name
inline constexpr std::uint32_t kColourAccent = 0xE0A43A;       // active, on, selected, hover
inline constexpr std::uint32_t kColourBypass = 0xC4553A;       // Bypass when on
inline constexpr std::uint32_t kColourWhite = 0xFFFFFF;        // Bypass text when on

// Sections that are off, and rows that do not apply, are covered with the
// background at this opacity rather than repainted in other colours.
inline constexpr int kDimOpacity = 110;

} // namespace ktr::ui
