// Preset names: which parameters a preset holds, how names are cleaned,
// compared and sorted, and the list of saved presets.
//
//   isPresetParameter(id)      every parameter but Click Type, Invert Output
//                              and Bypass
//   latin1Lower(c)             'A'..'Z' and U+00C0..U+00DE except U+00D7 move
//                              32 up; every other code point stays
//   presetNameLess(a, b), presetNamesEqual(a, b)   by folded code point, a
//                              prefix first
//   isDeviceName(stem)         CON, PRN, AUX, NUL, COM0-9, COM and LPT with a
//                              digit or a superscript 1-3, CONIN$, CONOUT$ in
//                              any case, trailing spaces ignored: Windows
//                              opens the device for such a name whatever
//                              extension follows the first '.'
//   sanitizePresetName(text)   control characters and \ / : * ? " < > |
//                              become '_', trailing spaces and dots and
//                              leading spaces go, a device name gets '_'
//                              after it, then the first 60 code points;
//                              a cut name is cleaned once more (a trailing
//                              space or dot, or a device name, left by the
//                              cut goes)
//   listPresets()              names of the regular files in the preset
//                              folder ending in ".tqpreset" (any case, not
//                              the whole name), sorted
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ktr::ui {

bool isPresetParameter(int id);
char32_t latin1Lower(char32_t c);
bool presetNameLess(std::string_view a, std::string_view b);
bool presetNamesEqual(std::string_view a, std::string_view b);
bool isDeviceName(std::u32string_view stem);
std::string sanitizePresetName(const std::u32string& text);
std::vector<std::string> listPresets();
// The sort of listPresets, for names read elsewhere.
void sortPresetNames(std::vector<std::string>& names);

} // namespace ktr::ui
