// Hooks of the overlays, typing and presets: the About panel, popup menus,
// the message dialog, value typing and the preset files. The main panel and
// its input call them; until they are filled in they show nothing and keep
// the model as it is.
#include "editor/editor_ui.h"

namespace ktr::ui {

void EditorUi::paintAbout(Canvas&) const {}
void EditorUi::paintMenu(Canvas&) const {}
void EditorUi::paintMessage(Canvas&) const {}
void EditorUi::paintTextEntry(Canvas&, float, float, float, float, bool) {}

bool EditorUi::onChar(std::uint32_t) { return false; }
void EditorUi::beginTextEntry(int) {}
void EditorUi::endTextEntry(bool) { textEntry = TextEntry{}; }
void EditorUi::insertText(const std::u32string&) {}
void EditorUi::deleteChar(bool) {}
void EditorUi::stepTypedValue(int) {}
void EditorUi::pressInTextEntry(int, bool) {}

bool EditorUi::typingKey(int key, int)
{
    if (key == 1)
        endTextEntry(true);
    else if (key == 2)
        endTextEntry(false);
    else if (key == 11)
        endTextEntry(textEntry.field >= 0);
    return true;
}

void EditorUi::openMenu(int, int, int, std::vector<MenuItem>, std::function<void(int)>) {}
void EditorUi::showMessage(std::string, std::vector<std::string>, int, std::function<void(int)>) {}
void EditorUi::showWindowSizeMenu() {}
void EditorUi::onWindowSizeChosen(int) {}

void EditorUi::showPresetMenu() {}
void EditorUi::onPresetMenuChosen(int) {}
void EditorUi::resetToDefaults() {}
void EditorUi::confirmDeletePreset() {}
void EditorUi::snapshotPresetValues() {}
void EditorUi::savePreset(const std::string&, bool) {}
void EditorUi::loadPreset(const std::string&) {}

} // namespace ktr::ui
