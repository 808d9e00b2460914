// The current preset as the top bar shows it.
#include "editor/editor_ui.h"
#include "editor/preset_names.h"
#include "plugin/controller.h"
#include "text/text_encoding.h"

#include <cmath>

namespace ktr::ui {

std::string EditorUi::currentPresetNameUtf8() const
{
    return utf16ToUtf8(controller->currentPresetName);
}

bool EditorUi::isPresetModified() const
{
    // Without a snapshot there is nothing to compare with, so the settings count as unmodified.
    if (!controller->presetSnapshotValid)
        return false;
    // The tolerance absorbs rounding: 0.5 against 0.50000005 still counts as equal.
    for (int id = 0; id < kParamCount; ++id)
        if (isPresetParameter(id) && std::fabs(paramValue(id) - controller->presetSnapshot[id]) > 1e-7)
            return true;
    return false;
}

} // namespace ktr::ui
