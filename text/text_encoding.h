// Text encodings of the editor.
//
// The editor keeps its text as UTF-8 in byte strings; file paths, Windows calls
// and the controller's preset name use UTF-16, and the typing buffer holds
// UTF-32. None of these conversions fails or throws on bad input, and all of
// them share one lenient UTF-8 reading rule (decodeUtf8):
//   - a continuation byte where a code point should start reads as U+FFFD and
//     is consumed;
//   - a byte that is not a continuation byte where one is expected ends the
//     code point as U+FFFD and is read again as the start of the next one;
//   - a sequence cut off by the end of the text gives the bits read so far;
//   - leads 0xF8..0xFF read as four-byte leads; overlong forms, surrogates and
//     values above U+10FFFF are returned as decoded.
// Lone UTF-16 surrogates pass through unchanged in both directions.
//
//   decodeUtf8(text, pos)  one code point at pos (pos < text.size()); pos moves
//                          past the bytes consumed
//   utf8ToUtf16 / utf16ToUtf8   editor text <-> UTF-16
//   utf8ToWide             utf8ToUtf16 copied unit for unit into a wide string
//                          (for Win32 calls)
//   utf8ToUtf32 / utf32ToUtf8   editor text <-> the typing buffer's code points
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace ktr {

inline constexpr std::uint32_t kReplacementCharacter = 0xFFFD;

std::uint32_t decodeUtf8(std::string_view text, std::size_t& pos);

std::u16string utf8ToUtf16(std::string_view utf8);
std::string utf16ToUtf8(std::u16string_view utf16);
std::wstring utf8ToWide(std::string_view utf8);

std::u32string utf8ToUtf32(std::string_view utf8);
std::string utf32ToUtf8(std::u32string_view utf32);

} // namespace ktr
