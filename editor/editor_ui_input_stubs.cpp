/*
 * Gives the main panel's painting and input calls empty bodies: nothing is drawn and no state
 * changes. The queries return idle answers, such as -1 for no fader hit and false for a key not
 * taken.
 */
#include "editor/editor_ui.h"

namespace ktr::ui {

void EditorUi::paint(Canvas&) {}
void EditorUi::paintMainPanel(Canvas&) const {}
void EditorUi::onMouseDown(int, int, bool) {}
void EditorUi::onMouseMove(int, int) {}
void EditorUi::onMouseUp(int, int) {}
void EditorUi::onMouseLeave() {}
void EditorUi::onMouseWheel(int, int, float) {}
bool EditorUi::onKey(int, int) { return false; }
void EditorUi::onFocusLost() {}
// With false here, EditorView::onKeyDown leaves the key to the host before translating it.
bool EditorUi::wantsKeyboard() const { return false; }
void EditorUi::toggleParameter(int) {}
double EditorUi::paramValue(int) const { return 0.0; }
int EditorUi::faderAt(int, int) const { return -1; }
int EditorUi::valueTextAt(int, int) const { return -1; }
void EditorUi::dragFader(int, int) {}
void EditorUi::stepFader(int, int) {}
void EditorUi::updateHover(int, int) {}
void EditorUi::endFaderGesture() {}
void EditorUi::setFaderValue(int, double) {}
bool EditorUi::isPresetModified() const { return false; }
std::string EditorUi::currentPresetNameUtf8() const { return {}; }

} // namespace ktr::ui
