/*
 * Converts between the host's UTF-16 strings and the 8-bit text that the parameter classes format
 * and parse.
 */
#include "plugin/parameters/parameter_text.h"

namespace ktr {

std::string narrowText(const Steinberg::Vst::TChar* text, std::size_t maxChars)
{
    std::string narrow;
    if (text == nullptr)
        return narrow;
    for (std::size_t i = 0; text[i] != 0 && narrow.size() < maxChars; ++i) {
        const auto unit = static_cast<unsigned>(text[i]);
        // A character outside the basic plane is two units and so arrives as two '?'.
        narrow.push_back(unit < 0x80 ? static_cast<char>(unit) : '?');
    }
    return narrow;
}

void writeText(std::string_view text, Steinberg::Vst::String128 out)
{
    constexpr std::size_t kMaxUnits = 127;
    std::size_t i = 0;
    // Going through unsigned char keeps a byte above 0x7F from being sign-extended.
    for (; i < text.size() && i < kMaxUnits; ++i)
        out[i] = static_cast<Steinberg::Vst::TChar>(static_cast<unsigned char>(text[i]));
    // i is at most 127 here, the last unit of the buffer.
    out[i] = 0;
}

std::string_view skipSpaces(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    return text.substr(i);
}

std::string lowerAscii(std::string_view text)
{
    std::string lower(text);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

} // namespace ktr
