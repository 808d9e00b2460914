#pragma once
// The 8-bit text the parameter classes print and parse, and its hand-over to
// and from the host's UTF-16 strings. Value texts are plain ASCII; a host
// character outside ASCII can never be part of a number or a keyword, so it
// arrives as '?'.
//
//  narrowText(text, maxChars)  the host's zero-terminated text as 8-bit text,
//                              at most maxChars characters (null gives "")
//  writeText(text, out)        ASCII text into a 128-unit host string,
//                              shortened to 127 units and zero-terminated
//  skipSpaces(text)            text without its leading ' ' characters
//  lowerAscii(text)            text with 'A'..'Z' lower-cased

#include "pluginterfaces/vst/vsttypes.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace ktr {

// Host texts are cut to this many characters before they are parsed.
constexpr std::size_t kMaxParsedChars = 63;
constexpr std::size_t kMaxToggleChars = 15;

std::string narrowText(const Steinberg::Vst::TChar* text, std::size_t maxChars);
void writeText(std::string_view text, Steinberg::Vst::String128 out);
std::string_view skipSpaces(std::string_view text);
std::string lowerAscii(std::string_view text);

} // namespace ktr
