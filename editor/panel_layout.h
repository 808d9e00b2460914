// Fixed places and rules of the main panel that painting, hit tests and the
// cursor share, so that what is drawn is what is hit.
//   kTopBarButtons      the six top bar buttons (right and bottom exclusive)
//   kInfoButtonRect, kPresetBoxRect   the info ring and the preset box
//   kSectionSwitchParam the parameter shown by each section header's switch
//                       (TREBLE RECOVERY has none: it follows Noise Reduction)
//   sectionOn(ui, s)    the section's switch is on
//   faderActive(ui, i)  drawn in the active colours: its section is on (NR
//                       "Transients" also needs the Transient Divider); only
//                       Low-pass stays active in a section that is off
//   aboutPanelTop(H), aboutPanelHeight(H)   where the About panel stands
//   onAboutLink(H, x, y)     the donation link of the About panel
//   closesAbout(H, x, y)     its close box, its "Close" button or outside it
//   messageBoxTop(H)         top of the message dialog's box, in float
//   scrollThumbHeight(H, content)   the scrollbar thumb in whole pixels, as
//                            presses and drags measure it
//   within(v, lo, hi)        lo <= v <= hi (the hit areas' ranges are inclusive)
#pragma once

#include "editor/canvas/rect.h"
#include "editor/editor_ui.h"

namespace ktr::ui {

enum TopBarButton { kButtonWindow, kButtonInvertOutput, kButtonBypass, kButtonSaveAs, kButtonUpdate,
                    kButtonDelete, kTopBarButtonCount };

inline constexpr Rect kTopBarButtons[kTopBarButtonCount] = {
    {290, 7, 392, 33}, {404, 7, 514, 33}, {522, 7, 592, 33},
    {346, 45, 430, 71}, {436, 45, 510, 71}, {516, 45, 592, 71},
};
inline constexpr const char* kTopBarButtonLabels[kTopBarButtonCount] = {
    "Window", "Invert Output", "Bypass", "Save as\u2026", "Update", "Delete",
};
inline constexpr Rect kInfoButtonRect{258, 7, 284, 33};
inline constexpr Rect kPresetBoxRect{62, 45, 338, 71};

inline constexpr int kSectionSwitchParam[kSectionCount] = {9, 14, 16, -1};
inline constexpr int kTransientDividerParam = 20;
inline constexpr int kNoiseReductionTransientsParam = 19;
inline constexpr int kLowpassParam = 28;

bool sectionOn(const EditorUi& ui, int section);
bool faderActive(const EditorUi& ui, int fader);

int aboutPanelHeight(int windowHeight);
int aboutPanelTop(int windowHeight);
bool onAboutLink(int windowHeight, int x, int y);
bool closesAbout(int windowHeight, int x, int y);
int scrollThumbHeight(int windowHeight, int contentHeight);
float messageBoxTop(int windowHeight);

inline bool within(int v, int lo, int hi)
{
    return lo <= v && v <= hi;
}

} // namespace ktr::ui
