#include "editor/panel_layout.h"

#include "editor/fader_table.h"

#include <algorithm>

namespace ktr::ui {

bool sectionOn(const EditorUi& ui, int section)
{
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
    return std::clamp((windowHeight - aboutPanelHeight(windowHeight)) / 2, 4, 92);
}

} // namespace ktr::ui
