// Where the fader columns stand, in window x.
//
// A section's fader area is 400 pixels wide (582 for NOISE REDUCTION), split
// into `count` columns 4 pixels apart, starting at x 11.
//   sectionWidth(section)      400, or 582 for section 2
//   faderColumnWidth(i)        (W - 4n + 4) / n, integer division
//   faderCenterX(i)            lround(place * (w + 4) + w / 2) + 11 with the
//                              column width w in double
//   valueBoxWidth(i)           min(column width - 8, 74)
#pragma once

namespace ktr::ui {

int sectionWidth(int section);
int faderColumnWidth(int fader);
int faderCenterX(int fader);
int valueBoxWidth(int fader);

} // namespace ktr::ui
