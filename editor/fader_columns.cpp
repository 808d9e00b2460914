/*
 * Derives column widths and centres in pixels from a section's width and the fader's place and
 * count.
 */
#include "editor/fader_columns.h"

#include "editor/fader_table.h"

#include <algorithm>
#include <cmath>

namespace ktr::ui {

int sectionWidth(int section)
{
    return section == 2 ? 582 : 400;
}

int faderColumnWidth(int fader)
{
    const FaderSpec& s = kFaderSpecs[fader];
    const int n = s.count;
    return (sectionWidth(s.section) - 4 * n + 4) / n;
}

int faderCenterX(int fader)
{
    const FaderSpec& s = kFaderSpecs[fader];
    const double n = s.count;
    const double w = (sectionWidth(s.section) - 4.0 * n + 4.0) / n;
    // Places count from 0: for place 4 of 5, w is 76.8, and 323.2 + 38.4 rounds to 362, giving
    // 373.
    return static_cast<int>(std::lround(s.place * (w + 4.0) + w * 0.5)) + 11;
}

int valueBoxWidth(int fader)
{
    return std::min(faderColumnWidth(fader) - 8, 74);
}

} // namespace ktr::ui
