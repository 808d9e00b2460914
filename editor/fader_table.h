// The 17 faders of the editor and the mapping between a parameter's
// normalized value (0..1) and the value the user sees on its fader.
//
// kFaderSpecs is indexed by the fader index, which is also the order faders
// are painted and hit-tested in. Captions are UTF-8 and hold U+2013 (en dash),
// U+2212 (minus), U+2026 (ellipsis), U+00B1 and U+00B7. A step of 0 marks a
// logarithmic frequency fader; the Low-pass top value 20.1 means "off".
//
//   faderToDisplay(i, x)     normalized -> display value on the fader's grid
//   faderToPlain(i, t)       travel position 0..1 -> display value, unrounded
//   displayToFader(i, v)     display value -> normalized, snapped to the grid
//                            (three significant digits, or the step) and
//                            limited to the range first
//   stepDisplayValue(i, v, n)  v moved by n steps: a sixth of an octave on
//                            frequency faders, whole dB on dB faders, the
//                            step elsewhere; on the grid, within the range
//   formatFaderValue(i, v, withUnit)  the value text; without unit it is the
//                            text typing starts from
//   isDbFader(paramId), isFrequencyFader(paramId)
// Rounding takes halves away from zero throughout.
#pragma once

#include <cstdint>
#include <string>

namespace ktr::ui {

struct FaderSpec {
    std::int32_t paramId;
    const char* label;
    const char* rangeText;
    double min;
    double max;
    double step;
    double defaultValue;
    std::int32_t section;
    std::int32_t place;
    std::int32_t count;
    bool bipolar;
};

inline constexpr int kFaderCount = 17;
extern const FaderSpec kFaderSpecs[kFaderCount];

bool isDbFader(int paramId);
bool isFrequencyFader(int paramId);
double faderToDisplay(int index, double x);
double faderToPlain(int index, double t);
double displayToFader(int index, double v);
double stepDisplayValue(int index, double v, int steps);
std::string formatFaderValue(int index, double v, bool withUnit);

} // namespace ktr::ui
