// Saving and loading presets from the editor: the replace question, the one
// failure message, and the current preset with its snapshot.
#include "editor/editor_ui.h"

#include "editor/file_bytes.h"
#include "editor/platform/file_system.h"
#include "editor/preset_files.h"
#include "editor/preset_names.h"
#include "plugin/controller.h"
#include "text/text_encoding.h"

namespace ktr::ui {

namespace {

constexpr const char* kSaveFailedText = "The preset could not be saved.";

} // namespace

void EditorUi::savePreset(const std::string& name, bool askBeforeOverwrite)
{
    const std::optional<std::filesystem::path> path = presetPath(name);
    if (!path) {
        showMessage(kSaveFailedText, {"OK"}, 0, nullptr);
        return;
    }
    // Saving under the current preset's own name, in any case, overwrites without a question.
    // Other existing names are asked about first.
    if (askBeforeOverwrite && platform::pathExists(*path) && !presetNamesEqual(name, currentPresetNameUtf8())) {
        showMessage("A preset named \"" + name + "\" already exists. Replace it with the current settings?",
                    {"Replace", "Cancel"}, 1, [this, name](int button) {
                        // The second pass skips the question and goes on to the write. It works
                        // out the path again from the captured name.
                        if (button == 0)
                            savePreset(name, false);
                    });
        return;
    }
    if (!replaceFileBytes(*path, presetFileText(*controller))) {
        showMessage(kSaveFailedText, {"OK"}, 0, nullptr);
        return;
    }
    // Reached only after the write succeeded, so a failed save leaves the current name and
    // snapshot as they were.
    controller->currentPresetName = utf8ToUtf16(name);
    snapshotPresetValues();
    host->invalidate();
}

void EditorUi::loadPreset(const std::string& name)
{
    const std::optional<std::filesystem::path> path = presetPath(name);
    std::string bytes;
    // Returns before any parameter is touched, so a preset that cannot be read leaves the settings
    // and the current name alone.
    if (!path || !readFileBytes(*path, bytes))
        return;
    std::string keys[kParamCount];
    for (int id = 0; id < kParamCount; ++id)
        keys[id] = isPresetParameter(id) ? presetKeyFor(*controller, id) : std::string();
    // keys, found and values are all indexed by parameter id, so one id addresses the same
    // parameter in each.
    bool found[kParamCount] = {};
    double values[kParamCount] = {};
    readPresetValues(bytes, keys, found, values);
    for (int id = 0; id < kParamCount; ++id) {
        Steinberg::Vst::ParameterInfo info{};
        if (!isPresetParameter(id) ||
            controller->getParameterInfoByTag(static_cast<Steinberg::Vst::ParamID>(id), info) != Steinberg::kResultOk)
            continue;
        // A parameter the file does not give goes to its default, so values from the previous
        // preset do not linger.
        controller->setParamFromUi(static_cast<ParamId>(id), found[id] ? values[id] : info.defaultNormalizedValue);
    }
    controller->currentPresetName = utf8ToUtf16(name);
    // Must follow the loop: a snapshot of the old values would make the preset look modified
    // straight after loading.
    snapshotPresetValues();
    host->invalidate();
}

} // namespace ktr::ui
