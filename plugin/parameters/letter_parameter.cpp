/*
 * Puts letters in front of a whole-number step parameter: printing turns the distance from first
 * into a letter, and parsing turns a letter back into that distance. Text without a leading
 * letter, including empty text, goes to the step parser.
 */
#include "plugin/parameters/letter_parameter.h"

#include "plugin/parameters/parameter_text.h"

#include <algorithm>
#include <cmath>

namespace ktr {

using namespace Steinberg::Vst;

LetterParameter::LetterParameter(const char* title, ParamID id, double firstPlain,
                                 double lastPlain, double defaultPlain)
    : StepParameter(title, id, nullptr, firstPlain, lastPlain, defaultPlain, 1.0, 0),
      first(firstPlain), last(lastPlain)
{
}

void LetterParameter::toString(ParamValue x, String128 string) const
{
    const double offset = toPlain(x) - first;
    // A NaN value has no letter of its own; it shows the first one.
    const long index = std::isfinite(offset) ? std::clamp(std::lround(offset), 0L, 25L) : 0L;
    // With first = 1, plain 5 has offset 4 and prints "E"; the clamp above keeps the character
    // within A..Z.
    const char text[2] = {static_cast<char>('A' + index), 0};
    writeText(text, string);
}

bool LetterParameter::fromString(const TChar* string, ParamValue& x) const
{
    const std::string text = narrowText(string, kMaxParsedChars);
    const std::string_view rest = skipSpaces(text);
    if (!rest.empty()) {
        char letter = rest.front();
        if (letter >= 'a' && letter <= 'z')
            letter = static_cast<char>(letter - 'a' + 'A');
        if (letter >= 'A' && letter <= 'Z') {
            // For the range 1..8, "c" gives 1 + 2 = 3, while "Z" gives 26 and is clamped to 8.
            x = toNormalized(std::clamp(first + (letter - 'A'), first, last));
            return true;
        }
    }
    return parseStep(text, x);
}

} // namespace ktr
