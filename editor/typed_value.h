// Typed fader values: the text the user typed as a display value.
//
//   parseTypedValue(text, value)   U+2212 reads as '-', ',' as '.', other
//                                  code points from 128 are dropped; then
//                                  "inf" anywhere (3+ characters) is -1e9,
//                                  "off" in any case is 1e9, a lone letter
//                                  (spaces around it) is its place in the
//                                  alphabet, else a number with an optional
//                                  "k" (x 1000) after spaces. False: no value.
//   typedCommitValue(fader, text, value)   what a commit of the text sets on
//                                  that fader, before the fader's own grid
//                                  and range: "off" is the Low-pass off
//                                  position, 0 on the faders that show "Off"
//                                  at 0 and no value elsewhere; Low-pass
//                                  numbers of 100 or more are Hz, and every
//                                  Low-pass number ends at most 20.0 kHz; a
//                                  result that is not a number is no value.
//   typedTextWidth(text, n)        advance of the first n code points in the
//                                  typing font (Mono SemiBold 13)
#pragma once

#include <string>

namespace ktr::ui {

bool parseTypedValue(const std::u32string& text, double& value);
bool typedCommitValue(int fader, const std::u32string& text, double& value);
float typedTextWidth(const std::u32string& text, int count);

} // namespace ktr::ui
