#pragma once
// Host strings for the parameter text tests: UTF-16 in the SDK's character
// type (char16_t or wchar_t, by platform) and back to ASCII.

#include "pluginterfaces/vst/vsttypes.h"

#include <string>
#include <string_view>

namespace ktr::test {

using HostString = std::basic_string<Steinberg::Vst::TChar>;

inline HostString hostText(std::u16string_view text)
{
    HostString s;
    for (char16_t unit : text)
        s.push_back(static_cast<Steinberg::Vst::TChar>(unit));
    return s;
}

// The text of a 128-unit host string; units outside ASCII become '#'.
inline std::string asciiOf(const Steinberg::Vst::TChar* text)
{
    std::string s;
    for (int i = 0; i < 128 && text[i] != 0; ++i)
        s.push_back(static_cast<unsigned>(text[i]) < 0x80 ? static_cast<char>(text[i]) : '#');
    return s;
}

} // namespace ktr::test
