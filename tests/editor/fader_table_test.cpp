// The fader table and its value mapping.
#include "editor/fader_columns.h"
#include "editor/fader_table.h"

#include "plugin/parameters/parameter_table.h"
#include "text/number_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

namespace ktr::ui {
namespace {

// Pins the fader table row by row: its captions, the parameter behind each row, and the
// conversions between a fader position from 0 to 1, the displayed value and its text.
// displayToFader and faderToDisplay are each checked against worked values, and the defaults also
// go through both as a round trip. The constants are row indexes into kFaderSpecs, not parameter
// ids: row 7 drives parameter 8. The column tests use the same indexes, so reordering the table
// means updating the lists here as well.
constexpr int kAffectAbove = 7;
constexpr int kContent = 8;
constexpr int kWeighing = 11;
constexpr int kDeClickTransients = 3;
constexpr int kTrebleRecovery = 13;
constexpr int kRecoveryAbove = 14;
constexpr int kLowpass = 16;

// Literals are split after an escape because a hex escape takes in every hex digit that follows:
// "\x93" "10" written as one piece would read as \x9310.
TEST(FaderTable, CaptionsAreTheExactBytes)
{
    struct Case {
        int index;
        const char* label;
        const char* rangeText;
    };
    // Written as bytes so that a look-alike ASCII character cannot pass.
    const Case cases[] = {
        {0, "Threshold", "0\xE2\x80\x93" "10"},
        {1, "Freq. Shift", "LF \xC2\xB1" "10 HF"},
        {2, "Click Size", "0\xE2\x80\x93" "4 ms"},
        {3, "Transients", "0\xE2\x80\x93" "5 dB"},
        {4, "Protect", "0\xE2\x80\x93" "10"},
        {5, "Threshold", "0\xE2\x80\x93" "10"},
        {6, "Click Size", "0.1\xE2\x80\x93" "3 ms"},
        {7, "Affect Above", "20 Hz\xE2\x80\x93" "8 kHz"},
        {8, "Content", "\xE2\x88\x92" "10 \xE2\x80\xA6 +10 dB"},
        {9, "Noise", "\xE2\x88\x92" "10 \xE2\x80\xA6 +10 dB"},
        {10, "Transients", "\xE2\x88\x92" "10 \xE2\x80\xA6 +10 dB"},
        {11, "Weighing", "Tonal \xE2\x88\x92" "5 \xE2\x80\xA6 +5 Noise"},
        {12, "Smoothing", "0\xE2\x80\x93" "10"},
        {13, "Treble Recovery", "0\xE2\x80\x93" "200 %"},
        {14, "Recovery Above", "500 Hz\xE2\x80\x93" "8 kHz"},
        {15, "Match Target", "Content \xE2\x80\xA6 Signal"},
        {16, "Low-pass", "2\xE2\x80\x93" "20 kHz \xC2\xB7 Off"},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(kFaderSpecs[c.index].label, c.label) << c.index;
        EXPECT_STREQ(kFaderSpecs[c.index].rangeText, c.rangeText) << c.index;
    }
}

TEST(FaderTable, RowsDriveTheirParametersInSectionOrder)
{
    const int ids[kFaderCount] = {10, 11, 12, 15, 26, 0, 2, 8, 17, 18, 19, 21, 22, 23, 24, 25, 28};
    int previousSection = 0;
    int place = 0;
    for (int i = 0; i < kFaderCount; ++i) {
        const FaderSpec& s = kFaderSpecs[i];
        EXPECT_EQ(s.paramId, ids[i]);
        // The place restarts at 0 whenever the section changes, so the rows of a section must stay
        // together and in order.
        if (s.section != previousSection)
            place = 0;
        EXPECT_EQ(s.place, place++) << i;
        EXPECT_LT(s.place, s.count) << i;
        previousSection = s.section;
        // The default lies on the fader's own grid.
        EXPECT_DOUBLE_EQ(faderToDisplay(i, displayToFader(i, s.defaultValue)), s.defaultValue) << i;
        // A step of 0.0 is what marks a frequency row, so no other row may use it.
        EXPECT_EQ(isFrequencyFader(s.paramId), s.step == 0.0) << i;
    }
    // Only the parameters of rows 8 to 10 count as dB faders. Row 3 is shown in dB too, but its
    // parameter 15 is not one of them.
    for (int id = 0; id < kParamCount; ++id)
        EXPECT_EQ(isDbFader(id), id == 17 || id == 18 || id == 19) << id;
}

TEST(FaderTable, ValueTexts)
{
    struct Case {
        int index;
        double value;
        const char* withUnit;
        const char* withoutUnit;
    };
    // The text with a unit uses the minus sign U+2212 and the one without uses an ASCII hyphen.
    // The sign is chosen after rounding, so -0.04 gives a plain 0.0. Frequencies switch to kHz at
    // 1000, but without a unit they stay in Hz: 8.00 kHz against 8000. Row 3 shows a plus only
    // with its unit, while Content shows it in both. An exact half rounds up, 0.25 to 0.3.
    const Case cases[] = {
        {kAffectAbove, faderToDisplay(kAffectAbove, 0.0), "20 Hz", "20"},
        {kAffectAbove, faderToDisplay(kAffectAbove, 1.0), "8.00 kHz", "8000"},
        {kAffectAbove, roundSignificant(999.6, 20, 8000), "1.00 kHz", "1000"},
        {kAffectAbove, 999.0, "999 Hz", "999"},
        {kLowpass, 20.1, "Off", "off"},
        {kLowpass, 20.0, "20.0 kHz", "20.0"},
        {kTrebleRecovery, 0, "Off", "0"},
        {kTrebleRecovery, 1, "1 %", "1"},
        {kDeClickTransients, 0, "Off", "0.0"},
        {kDeClickTransients, 0.1, "+0.1 dB", "0.1"},
        {kContent, -0.04, "0.0 dB", "0.0"},
        {kContent, -3, "\xE2\x88\x92" "3.0 dB", "-3.0"},
        {kContent, 2.5, "+2.5 dB", "+2.5"},
        {kWeighing, 2.5, "+2.5", "+2.5"},
        {kWeighing, -2.5, "\xE2\x88\x92" "2.5", "-2.5"},
        {kWeighing, 0.04, "0.0", "0.0"},
        {1, -10, "\xE2\x88\x92" "10.0", "-10.0"},
        {0, 5, "5.0", "5.0"},
        {2, 0.25, "0.3 ms", "0.3"},
        {15, 35, "35 %", "35"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(formatFaderValue(c.index, c.value, true), c.withUnit) << c.index << " " << c.value;
        EXPECT_EQ(formatFaderValue(c.index, c.value, false), c.withoutUnit) << c.index << " " << c.value;
    }
}

TEST(FaderTable, DisplayToFaderSnapsAndLimits)
{
    struct Case {
        int index;
        double display;
        double normalized;
    };
    // Frequency rows are logarithmic over their range: 1000 on 500 to 8000 is log(2) / log(16) =
    // 0.25. Input is first rounded to three significant digits, 1234.5 to 1230. Zero-like and
    // negative values, where a logarithm fails or runs far off, must land on 0.0.
    const Case cases[] = {
        {kRecoveryAbove, 1000, std::log(2.0) / std::log(16.0)},
        {kRecoveryAbove, 100, 0.0},
        {kRecoveryAbove, 1e6, 1.0},
        {kRecoveryAbove, 1e-310, 0.0},
        {kAffectAbove, 1e-310, 0.0},
        {kAffectAbove, -5, 0.0},
        {kAffectAbove, 1234.5, std::log(1230.0 / 20.0) / std::log(400.0)},
        {kContent, -11, 0.0},
        {kContent, 11, 1.0},
        {kContent, 2.34, (2.3 + 10) / 20},
        {kLowpass, 20.1, 1.0},
        {kTrebleRecovery, 99.5, 100.0 / 200.0},
        {6, 0.0, 0.0},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(displayToFader(c.index, c.display), c.normalized, 1e-12) << c.index << " " << c.display;
}

TEST(FaderTable, DisplayValuesLieOnTheGrid)
{
    struct Case {
        int index;
        double x;
        double display;
    };
    // For frequency rows the position is an exponent: 20 * 400^0.5 = 400 and 500 * 16^0.25 = 1000.
    // A position of -1 is held to the lower end.
    const Case cases[] = {
        {5, 0.55, 5.5},          // DeCrackle Threshold: tenths of 10
        {6, 0.5, 1.6},           // DeCrackle Click Size: 0.1 + 29 steps, 15.5 rounds up
        {kTrebleRecovery, 0.505, 101},
        {kContent, 0.5, 0.0},
        {kAffectAbove, 0.5, 400},
        {kRecoveryAbove, 0.25, 1000},
        {kRecoveryAbove, -1, 500},
        {kLowpass, 1.0, 20.1},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(faderToDisplay(c.index, c.x), c.display, 1e-9) << c.index << " " << c.x;
    // Linear rows add a share of the range, -10 + 0.25 * 20 = -5. The position 2.0 is treated as
    // 1.0.
    EXPECT_DOUBLE_EQ(faderToPlain(kContent, 0.25), -5.0);
    EXPECT_DOUBLE_EQ(faderToPlain(kRecoveryAbove, 0.5), 2000.0);
    EXPECT_DOUBLE_EQ(faderToPlain(kRecoveryAbove, 2.0), 8000.0);
}

TEST(FaderTable, Steps)
{
    struct Case {
        int index;
        double from;
        int steps;
        double to;
    };
    // Frequencies move six steps to the octave and are then rounded: 1000 * 2^(1/6) = 1122.5 gives
    // 1120. Content moves by whole dB and lands on whole values, so 2.3 goes to 3 or 1 and 9.6
    // stops at 10. Low-pass has one extra position, 20.1, past 20.0.
    const Case cases[] = {
        {kLowpass, 20.1, -1, 20.0},
        {kLowpass, 20.0, +1, 20.1},
        {kLowpass, 20.1, +1, 20.1},
        {kRecoveryAbove, 1000, +6, 2000},
        {kRecoveryAbove, 1000, -60, 500},
        {kRecoveryAbove, 1000, +1, 1120},
        {kContent, 2.3, +1, 3},
        {kContent, 2.3, -1, 1},
        {kContent, 9.6, +1, 10},
        {kTrebleRecovery, 10, -11, 0},
        {0, 5.0, +1, 5.1},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(stepDisplayValue(c.index, c.from, c.steps), c.to, 1e-9) << c.index << " " << c.from;
}

TEST(FaderColumns, CentresAndWidthsPerSection)
{
    struct Case {
        int fader;
        int centre;
        int column;
        int box;
    };
    // Centres are evenly spaced within a section: 81, 135, 117 and 101 pixels apart. Value boxes
    // are 74 wide except in the first section, whose 76-pixel columns leave room for 68.
    const Case cases[] = {
        {0, 49, 76, 68},   {1, 130, 76, 68},  {2, 211, 76, 68},  {3, 292, 76, 68},  {4, 373, 76, 68},
        {5, 76, 130, 74},  {6, 211, 130, 74}, {7, 346, 130, 74},
        {8, 68, 113, 74},  {9, 185, 113, 74}, {10, 302, 113, 74}, {11, 419, 113, 74}, {12, 536, 113, 74},
        {13, 60, 97, 74},  {14, 161, 97, 74}, {15, 262, 97, 74},  {16, 363, 97, 74},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(faderCenterX(c.fader), c.centre) << c.fader;
        EXPECT_EQ(faderColumnWidth(c.fader), c.column) << c.fader;
        EXPECT_EQ(valueBoxWidth(c.fader), c.box) << c.fader;
    }
    EXPECT_EQ(sectionWidth(2), 582);
    // Four columns of 97 and three gaps of 4 fill the 400 exactly.
    EXPECT_EQ(sectionWidth(3), 400);
}

} // namespace
} // namespace ktr::ui
