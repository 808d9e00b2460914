#pragma once
// Number text: the one way values become text and text becomes values,
// shared by the host-facing parameter texts, the editor, the settings file and
// the preset files, so every place prints and reads the same digits.
//
// None of these functions consults the C locale: the decimal point written is
// always '.', and '.' or ',' is accepted when reading. They keep no state.
//
//  formatFixed(value, decimals)   value with exactly `decimals` digits after
//                                 the point (0..18; outside that range it is
//                                 clamped), halves rounded away from zero,
//                                 never an exponent; non-finite values and
//                                 values too large to scale print as zero; a
//                                 value that rounds to zero has no sign.
//  formatTrimmed(value)           formatFixed with 10 decimals, trailing zeros
//                                 and a trailing point removed.
//  roundSignificant(value, lo, hi) value rounded to three significant digits,
//                                 then clamped to lo..hi; a value that is not
//                                 greater than 0 (NaN included) or not above
//                                 lo gives lo, +inf gives hi; the tiniest
//                                 positive values round without overflow.
//  parseNumber(text, pos, value)  reads an optional sign, digits, an optional
//                                 '.' or ',' fraction and an optional exponent
//                                 starting at byte `pos`; no spaces are
//                                 skipped. True and `pos` just past the number
//                                 when a digit was read; false with `pos` and
//                                 `value` unchanged otherwise. The value is
//                                 the double nearest to the written number
//                                 (one correctly rounded conversion of the
//                                 whole span, exponent included); beyond the
//                                 range of doubles it is inf or 0. Allocates
//                                 only for spans longer than 128 characters.

#include <cstddef>
#include <string>
#include <string_view>

namespace ktr {

std::string formatFixed(double value, int decimals);
std::string formatTrimmed(double value);
double roundSignificant(double value, double min, double max);
bool parseNumber(std::string_view text, std::size_t& position, double& value);

} // namespace ktr
