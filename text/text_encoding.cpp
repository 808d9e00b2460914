/*
 * Converts text between UTF-8, UTF-16, UTF-32 and wide strings without rejecting malformed input.
 * Reading UTF-8 goes through decodeUtf8, which the converters call until the position reaches the
 * end; writing it goes through appendUtf8, reached from utf16ToUtf8. The functions share no state.
 */
#include "text/text_encoding.h"

namespace ktr {

namespace {

bool isContinuation(unsigned char b)
{
    return b >= 0x80 && b < 0xC0;
}

// Picks the shortest form for the value and does not refuse surrogates, so a lone one becomes
// three bytes. Example: 0x20AC gives E2 82 AC.
void appendUtf8(std::string& out, std::uint32_t v)
{
    if (v < 0x80) {
        out.push_back(static_cast<char>(v));
    } else if (v < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (v >> 6)));
        out.push_back(static_cast<char>(0x80 | (v & 0x3F)));
    } else if (v < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (v >> 12)));
        out.push_back(static_cast<char>(0x80 | ((v >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (v & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (v >> 18)));
        out.push_back(static_cast<char>(0x80 | ((v >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((v >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (v & 0x3F)));
    }
}

} // namespace

std::uint32_t decodeUtf8(std::string_view text, std::size_t& pos)
{
    // The position does not move here, so a loop has to test it against the size itself.
    if (pos >= text.size()) return kReplacementCharacter;
    const auto b = static_cast<unsigned char>(text[pos++]);
    if (b < 0x80) return b;
    if (b < 0xC0) return kReplacementCharacter;
    std::uint32_t v;
    int continuations;
    if (b < 0xE0) {
        v = b & 0x1F;
        continuations = 1;
    } else if (b < 0xF0) {
        v = b & 0x0F;
        continuations = 2;
    } else {
        v = b & 0x07;
        continuations = 3;
    }
    for (int i = 0; i < continuations; ++i) {
        if (pos >= text.size()) return v;
        const auto c = static_cast<unsigned char>(text[pos]);
        // Returns before the position advances, so the offending byte starts the next code point.
        if (!isContinuation(c)) return kReplacementCharacter;
        ++pos;
        v = (v << 6) | (c & 0x3F);
    }
    return v;
}

std::u16string utf8ToUtf16(std::string_view utf8)
{
    std::u16string out;
    // Enough for any input: a unit uses up at least one byte, and a pair needs a value of 0x10000
    // or more, which takes four bytes.
    out.reserve(utf8.size());
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        const std::uint32_t v = decodeUtf8(utf8, pos);
        if (v < 0x10000) {
            out.push_back(static_cast<char16_t>(v));
        } else {
            // 0xD7C0 is 0xD800 - (0x10000 >> 10), which folds the offset subtraction into one
            // addition. For 0x1F600: 0x7D + 0xD7C0 = 0xD83D, and the low unit is 0xDE00.
            out.push_back(static_cast<char16_t>((v >> 10) + 0xD7C0));
            out.push_back(static_cast<char16_t>(0xDC00 | (v & 0x3FF)));
        }
    }
    return out;
}

std::string utf16ToUtf8(std::u16string_view utf16)
{
    std::string out;
    out.reserve(utf16.size());
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        std::uint32_t v = utf16[i];
        // Only a high surrogate directly followed by a low one is joined; otherwise the unit is
        // written alone and the next one is examined afresh.
        if (v >= 0xD800 && v < 0xDC00 && i + 1 < utf16.size()) {
            const std::uint32_t n = utf16[i + 1];
            if (n >= 0xDC00 && n < 0xE000) {
                v = (v - 0xD800) * 0x400 + (n - 0xDC00) + 0x10000;
                // Skips the low surrogate, which would otherwise be written a second time.
                ++i;
            }
        }
        appendUtf8(out, v);
    }
    return out;
}

std::wstring utf8ToWide(std::string_view utf8)
{
    const std::u16string units = utf8ToUtf16(utf8);
    // Each 16-bit unit becomes one wchar_t, so pairs stay split even where wchar_t is wider.
    return std::wstring(units.begin(), units.end());
}

std::u32string utf8ToUtf32(std::string_view utf8)
{
    std::u32string out;
    out.reserve(utf8.size());
    std::size_t pos = 0;
    while (pos < utf8.size()) out.push_back(decodeUtf8(utf8, pos));
    return out;
}

std::string utf32ToUtf8(std::u32string_view utf32)
{
    // Through UTF-16 so that surrogate code points typed or pasted on their own
    // come out exactly as utf16ToUtf8 writes them.
    std::u16string units;
    // A starting size only: code points above 0xFFFF add two units, and the string grows as
    // needed.
    units.reserve(utf32.size());
    for (const char32_t c : utf32) {
        if (c > 0xFFFF) {
            units.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
            // The low ten bits need no subtraction, because 0x10000 has none of them set.
            units.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
        } else {
            units.push_back(static_cast<char16_t>(c));
        }
    }
    return utf16ToUtf8(units);
}

} // namespace ktr
