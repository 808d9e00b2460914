/*
 * Works out which sections and faders count as on from the current parameter values, and where the
 * About panel and scrollbar thumb stand for a given window height. The About hit tests derive
 * their areas from the same top and height functions, so they move with the panel.
 */
#include "editor/panel_layout.h"

#include "editor/fader_table.h"

#include <algorithm>

namespace ktr::ui {

bool sectionOn(const EditorUi& ui, int section)
{
    // Section 3's table entry is -1, not a parameter, so it borrows section 2's switch.
    const int param = kSectionSwitchParam[section == 3 ? 2 : section];
    return ui.paramValue(param) > 0.5;
}

bool faderActive(const EditorUi& ui, int fader)
{
    const FaderSpec& spec = kFaderSpecs[fader];
    if (spec.paramId == kLowpassParam)
        return true;
    if (!sectionOn(ui, spec.section))
        return false;
    return spec.paramId != kNoiseReductionTransientsParam || ui.paramValue(kTransientDividerParam) > 0.5;
}

int aboutPanelHeight(int windowHeight)
{
    return windowHeight < 496 ? 398 : 480;
}

int aboutPanelTop(int windowHeight)
{
    // Centred within limits: height 600 gives 60, while 700 would give 110 and is held at 92.
    return std::clamp((windowHeight - aboutPanelHeight(windowHeight)) / 2, 4, 92);
}

bool onAboutLink(int windowHeight, int x, int y)
{
    const int Z = aboutPanelTop(windowHeight) + aboutPanelHeight(windowHeight);
    return within(x, 141, 472) && within(y, Z - 94, Z - 69);
}

bool closesAbout(int windowHeight, int x, int y)
{
    const int A = aboutPanelTop(windowHeight);
    const int Z = A + aboutPanelHeight(windowHeight);
    const bool closeBox = within(x, 471, 496) && within(y, A + 10, A + 35);
    const bool closeButton = within(x, 411, 484) && within(y, Z - 44, Z - 19);
    return closeBox || closeButton || !within(x, 107, 506) || !within(y, A, Z - 1);
}

int scrollThumbHeight(int windowHeight, int contentHeight)
{
    const int H = windowHeight;
    // Height 600 with content 1000 gives 524 * 520 / 1000 = 272; the inner max prevents a division
    // by zero.
    return std::max((H - 76) * (H - 80) / std::max(contentHeight, 1), 28);
}

} // namespace ktr::ui
