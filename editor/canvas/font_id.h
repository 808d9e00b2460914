// The four fonts embedded in the plug-in, by index. Text calls take the index
// as an int; any other value measures 0 and draws nothing.
#pragma once

namespace ktr {

enum FontId : int {
    kFontSansMedium = 0,   // IBM Plex Sans Medium
    kFontSansSemiBold = 1, // IBM Plex Sans SemiBold
    kFontSansBold = 2,     // IBM Plex Sans Bold
    kFontMonoSemiBold = 3, // IBM Plex Mono SemiBold
};

inline constexpr int kFontCount = 4;

inline bool isValidFont(int font)
{
    return font >= 0 && font < kFontCount;
}

} // namespace ktr
