// The small painters the main panel and the overlays share (window or
// content coordinates, whatever the canvas origin is).
//   paintButton            rounded button, filled or outlined (outlined
//                          buttons ignore textColour; disabled ones are muted)
//   paintDisclosureArrow   chevron right (collapsed) or down (open) at x, y
//   paintRecordIcon        three rings and a dot around cx, cy, scaled
//   paintSegmentedControl  the side panels' selector at x 433, 158 wide; it
//                          leaves the clip reset to the whole surface
//   paintToggleSwitch      32 x 18 switch with its knob
//   paintOutline           a rounded outline inside the box x, y, w, h
#pragma once

#include "editor/canvas/canvas.h"
#include "editor/canvas/rect.h"

#include <cstdint>
#include <string_view>

namespace ktr::ui {

void paintButton(Canvas& canvas, const Rect& rect, std::string_view label, bool filled, std::uint32_t fillColour,
                 std::uint32_t textColour, bool enabled);
void paintDisclosureArrow(Canvas& canvas, float x, float y, bool collapsed);
void paintRecordIcon(Canvas& canvas, float cx, float cy, float scale);
void paintSegmentedControl(Canvas& canvas, int y, int count, int selected, const char* const labels[]);
void paintToggleSwitch(Canvas& canvas, float x, float y, bool on);
void paintOutline(Canvas& canvas, std::uint32_t colour, float x, float y, float w, float h, float radius,
                  float lineWidth);

} // namespace ktr::ui
