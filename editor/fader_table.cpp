/*
 * Converts fader values between the normalized 0..1 scale, the display value and its text, with
 * range and step taken from kFaderSpecs. Two scales are in use: frequency faders are logarithmic
 * and round to significant digits, the others are linear and round to a step. The conversions take
 * the fader index but choose their cases by paramId, so a paramId changed in the table must be
 * changed in the switches and in the two classifying functions too.
 */
#include "editor/fader_table.h"

#include "text/number_text.h"

#include <algorithm>
#include <cmath>
#include <string_view>

namespace ktr::ui {

// clang-format off
const FaderSpec kFaderSpecs[kFaderCount] = {
    {10, "Threshold",       "0\u201310",                      0,    10,   0.1, 5,    0, 0, 5, false},
    {11, "Freq. Shift",     "LF \u00b110 HF",                 -10,  10,   0.1, 0,    0, 1, 5, true},
    {12, "Click Size",      "0\u20134 ms",                    0,    4,    0.1, 0,    0, 2, 5, false},
    {15, "Transients",      "0\u20135 dB",                    0,    5,    0.1, 0,    0, 3, 5, false},
    {26, "Protect",         "0\u201310",                      0,    10,   0.1, 5,    0, 4, 5, false},
    {0,  "Threshold",       "0\u201310",                      0,    10,   0.1, 5,    1, 0, 3, false},
    {2,  "Click Size",      "0.1\u20133 ms",                  0.1,  3,    0.1, 2,    1, 1, 3, false},
    {8,  "Affect Above",    "20 Hz\u20138 kHz",               20,   8000, 0,   20,   1, 2, 3, false},
    {17, "Content",         "\u221210 \u2026 +10 dB",         -10,  10,   0.1, 0,    2, 0, 5, false},
    {18, "Noise",           "\u221210 \u2026 +10 dB",         -10,  10,   0.1, 0,    2, 1, 5, false},
    {19, "Transients",      "\u221210 \u2026 +10 dB",         -10,  10,   0.1, 0,    2, 2, 5, false},
    {21, "Weighing",        "Tonal \u22125 \u2026 +5 Noise",  -5,   5,    0.1, 0,    2, 3, 5, true},
    {22, "Smoothing",       "0\u201310",                      0,    10,   0.1, 0,    2, 4, 5, false},
    {23, "Treble Recovery", "0\u2013200 %",                   0,    200,  1,   0,    3, 0, 4, false},
    {24, "Recovery Above",  "500 Hz\u20138 kHz",              500,  8000, 0,   1000, 3, 1, 4, false},
    {25, "Match Target",    "Content \u2026 Signal",          0,    100,  1,   0,    3, 2, 4, false},
    {28, "Low-pass",        "2\u201320 kHz \u00b7 Off",       2,    20.1, 0.1, 20.1, 3, 3, 4, false},
};
// clang-format on

namespace {

const char* const kMinus = "\u2212";

double clampTo(double v, double lo, double hi)
{
    return std::min(std::max(v, lo), hi);
}

// Appending keeps clear of a false overlap warning GCC gives for
// literal + temporary string at -O3.
std::string join(std::string_view a, std::string_view b)
{
    std::string text;
    text.reserve(a.size() + b.size());
    text.append(a);
    text.append(b);
    return text;
}

bool isLogarithmic(const FaderSpec& spec)
{
    return isFrequencyFader(spec.paramId);
}

} // namespace

bool isDbFader(int paramId)
{
    return paramId == 17 || paramId == 18 || paramId == 19;
}

bool isFrequencyFader(int paramId)
{
    // These faders have step 0, so code that divides by the step must not be reached for them. A
    // parameter added here also needs its case in faderToDisplay and formatFaderValue.
    return paramId == 8 || paramId == 24;
}

double faderToDisplay(int index, double x)
{
    const FaderSpec& s = kFaderSpecs[index];
    switch (s.paramId) {
    case 8:
    case 24:
        // Equal travel gives equal ratios: at x 0.5 the 500..8000 fader shows 500 * sqrt(16) =
        // 2000.
        return roundSignificant(s.min * std::pow(s.max / s.min, clampTo(x, 0.0, 1.0)), s.min, s.max);
    case 0:
        return std::round(100.0 * x) * 0.1;
    case 2:
        // Counts tenths from 0.1 to 3.0: x 0.5 gives 15.5, rounded to 16, shown as 1.6.
        return std::round(29.0 * x + 1.0) * 0.1;
    case 23:
    case 25:
        return std::round(s.min + (s.max - s.min) * x);
    default:
        // Only the logarithmic branch limits x; here an x outside 0..1 can give a display value
        // outside the fader's range.
        return std::round((s.min + (s.max - s.min) * x) * 10.0) * 0.1;
    }
}

double faderToPlain(int index, double t)
{
    const FaderSpec& s = kFaderSpecs[index];
    if (isLogarithmic(s))
        return s.min * std::pow(s.max / s.min, clampTo(t, 0.0, 1.0));
    return s.min + (s.max - s.min) * t;
}

double displayToFader(int index, double v)
{
    const FaderSpec& s = kFaderSpecs[index];
    if (isLogarithmic(s)) {
        // Limited first: three significant digits of a tiny positive value
        // would overflow to the top of the range.
        const double w = clampTo(roundSignificant(clampTo(v, s.min, s.max), s.min, s.max), s.min, s.max);
        // Inverse of the power in faderToDisplay: 2000 on 500..8000 is log 4 / log 16 = 0.5.
        return std::log(w / s.min) / std::log(s.max / s.min);
    }
    // The grid starts at zero, not at min, and limiting follows rounding so the result stays
    // within 0..1. On 0.1..3, 1.24 snaps to 1.2 and gives 1.1 / 2.9, about 0.38.
    double w = std::round(v / s.step) * s.step;
    w = std::max(w, s.min);
    w = std::min(w, s.max);
    return (w - s.min) / (s.max - s.min);
}

double stepDisplayValue(int index, double v, int steps)
{
    const FaderSpec& s = kFaderSpecs[index];
    // Six steps double the frequency; one step up from 1000 is 1122.5, rounded to 1120. Dividing
    // by 6.0 rather than 6 keeps the fraction of a single step.
    if (isLogarithmic(s))
        return roundSignificant(clampTo(v * std::pow(2.0, steps / 6.0), s.min, s.max), s.min, s.max);
    if (isDbFader(s.paramId))
        return clampTo(std::round(v + steps), s.min, s.max);
    return clampTo(std::round((v + steps * s.step) / s.step) * s.step, s.min, s.max);
}

std::string formatFaderValue(int index, double v, bool withUnit)
{
    const FaderSpec& s = kFaderSpecs[index];
    // Text to be edited uses the plain hyphen; U+2212 appears only with the unit.
    const std::string_view sign = v >= 0.0 ? "+" : (withUnit ? kMinus : "-");
    switch (s.paramId) {
    case 0:
    case 10:
    case 22:
    case 26:
        return formatFixed(v, 1);
    case 2:
    case 12:
        return withUnit ? join(formatFixed(v, 1), " ms") : formatFixed(v, 1);
    case 8:
    case 24:
        if (!withUnit)
            return formatFixed(v, 0);
        return v >= 1000.0 ? join(formatFixed(v * 0.001, 2), " kHz") : join(formatFixed(v, 0), " Hz");
    case 11:
    case 21:
        // A value that would print as 0.0 gets no sign, so neither +0.0 nor -0.0 appears.
        return std::fabs(v) < 0.05 ? "0.0" : join(sign, formatFixed(std::fabs(v), 1));
    case 15:
        if (withUnit)
            return v >= 0.05 ? join(join("+", formatFixed(v, 1)), " dB") : "Off";
        return v >= 0.05 ? formatFixed(v, 1) : "0.0";
    case 17:
    case 18:
    case 19: {
        const std::string text = std::fabs(v) < 0.05 ? "0.0" : join(sign, formatFixed(std::fabs(v), 1));
        return withUnit ? join(text, " dB") : text;
    }
    case 23:
        if (!withUnit)
            return formatFixed(v, 0);
        return v < 0.5 ? "Off" : join(formatFixed(v, 0), " %");
    case 25:
        return withUnit ? join(formatFixed(v, 0), " %") : formatFixed(v, 0);
    case 28:
        // 20.05 lies midway between the grid values 20.0 and 20.1, so a small rounding error in
        // 20.1 still reads as off and 20.0 stays a number.
        if (v > 20.05)
            return withUnit ? "Off" : "off";
        return withUnit ? join(formatFixed(v, 1), " kHz") : formatFixed(v, 1);
    default:
        return formatFixed(v, 1);
    }
}

} // namespace ktr::ui
