// The preset menu and what its rows, "Delete" and "Default settings" do.
#include "editor/editor_ui.h"

#include "editor/platform/file_system.h"
#include "editor/preset_files.h"
#include "editor/preset_names.h"
#include "editor/settings_folder.h"
#include "plugin/controller.h"

namespace ktr::ui {

namespace {

constexpr int kDefaultSettingsId = 1;
constexpr int kOpenFolderId = 2;
// A preset row's id is 100 plus its index in presetNames, so id 103 means presetNames[3]. Ids 1
// and 2 stay below that range, and with at most 900 rows the highest id is 999.
constexpr int kFirstPresetId = 100;
constexpr std::size_t kMaxListedPresets = 900;

MenuItem row(std::string label, int id)
{
    MenuItem item;
    item.label = std::move(label);
    item.id = id;
    return item;
}

MenuItem separator()
{
    MenuItem item;
    item.separator = true;
    return item;
}

} // namespace

void EditorUi::showPresetMenu()
{
    // Kept in the member, because onPresetMenuChosen turns the chosen id back into a name by
    // index. The list must keep this order until the choice arrives.
    presetNames = listPresets();
    const std::string current = currentPresetNameUtf8();
    std::vector<MenuItem> items;
    // Five more than the presets: the default row, two separators, the folder row and the
    // placeholder for an empty list.
    items.reserve(std::min(presetNames.size(), kMaxListedPresets) + 5);
    items.push_back(row("Default settings", kDefaultSettingsId));
    items.push_back(separator());
    if (presetNames.empty()) {
        // Id 0 matches no branch in onPresetMenuChosen, so this row can do nothing.
        MenuItem none = row("(no saved presets)", 0);
        none.enabled = false;
        items.push_back(std::move(none));
    }
    for (std::size_t i = 0; i < presetNames.size() && i < kMaxListedPresets; ++i) {
        MenuItem item = row(presetNames[i], kFirstPresetId + static_cast<int>(i));
        item.checked = presetNamesEqual(presetNames[i], current);
        items.push_back(std::move(item));
    }
    items.push_back(separator());
    items.push_back(row("Open preset folder", kOpenFolderId));
    openMenu(62, 73, 276, std::move(items), [this](int id) { onPresetMenuChosen(id); });
}

void EditorUi::onPresetMenuChosen(int id)
{
    if (id == kDefaultSettingsId) {
        resetToDefaults();
    } else if (id == kOpenFolderId) {
        host->openFolder(pathToUtf8(presetFolder()));
    } else if (id >= kFirstPresetId && static_cast<std::size_t>(id - kFirstPresetId) < presetNames.size()) {
        // A copy: loading repaints, and nothing may pull the name from under it.
        const std::string name = presetNames[static_cast<std::size_t>(id - kFirstPresetId)];
        loadPreset(name);
    }
}

void EditorUi::resetToDefaults()
{
    for (int id = 0; id < kParamCount; ++id) {
        Steinberg::Vst::ParameterInfo info{};
        // Parameters that presets do not hold keep their value, and so does one the controller
        // gives no info for, since info would then carry no real default.
        if (isPresetParameter(id) &&
            controller->getParameterInfoByTag(static_cast<Steinberg::Vst::ParamID>(id), info) == Steinberg::kResultOk)
            controller->setParamFromUi(static_cast<ParamId>(id), info.defaultNormalizedValue);
    }
    // Without a name and a snapshot, isPresetModified returns false and confirmDeletePreset
    // returns at once.
    controller->currentPresetName.clear();
    controller->presetSnapshotValid = false;
    host->invalidate();
}

void EditorUi::confirmDeletePreset()
{
    const std::string name = currentPresetNameUtf8();
    if (name.empty())
        return;
    // The callback gets the button's index, 0 for "Delete". The name is captured by value, so the
    // file removed is the one the question named, even if the current preset changes before the
    // answer.
    showMessage("Delete the preset \"" + name + "\"? The current settings stay as they are.", {"Delete", "Cancel"}, 1,
                [this, name](int button) {
                    if (button != 0)
                        return;
                    // A name that is no plain file name removes nothing.
                    if (const std::optional<std::filesystem::path> path = presetPath(name))
                        platform::removeFile(*path);
                    controller->currentPresetName.clear();
                    controller->presetSnapshotValid = false;
                    host->invalidate();
                });
}

void EditorUi::snapshotPresetValues()
{
    // Stores the parameters outside presets as well; isPresetModified skips those when it
    // compares. The valid flag is set last, once the array is filled.
    for (int id = 0; id < kParamCount; ++id)
        controller->presetSnapshot[id] = paramValue(id);
    controller->presetSnapshotValid = true;
}

} // namespace ktr::ui
