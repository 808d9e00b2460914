#include "editor/editor_ui.h"

namespace ktr::ui {

EditorUi::EditorUi(Controller* c, HostServices* h)
    : controller(c), host(h), sectionTop{}, sectionBottom{}, collapsed{}, contentHeight(0), windowHeight(600),
      scrollOffset(0), draggedFader(-1), scrollbarDragging(false), dragStartY(0), dragStartScroll(0),
      aboutOpen(false), infoHover(false), aboutLinkHover(false), mouseX(-1), mouseY(-1), gestureParam(-1),
      aboutShownPending(false)
{
}

EditorUi::~EditorUi() = default;

void EditorUi::layoutSections() {}
Rect EditorUi::sectionHeaderRect(int section) const
{
    return {12, sectionTop[section] + 1, 140, sectionTop[section] + 29};
}
void EditorUi::toggleSection(int) {}
int EditorUi::initialHeight() { return 600; }
int EditorUi::preferredHeight() const { return 600; }
bool EditorUi::requestHeight(int) { return false; }
void EditorUi::setWindowHeight(int height, bool) { windowHeight = height < 1 ? 1 : height; }
int EditorUi::maxScroll() const { return 0; }
void EditorUi::scrollTo(int) {}
int EditorUi::toContentY(int y) const { return y + scrollOffset - kTopBarHeight; }
int EditorUi::toWindowY(int y) const { return y - scrollOffset + kTopBarHeight; }
void EditorUi::onWindowShown() {}
void EditorUi::paint(Canvas&) {}
void EditorUi::paintMainPanel(Canvas&) const {}
void EditorUi::onMouseDown(int, int, bool) {}
void EditorUi::onMouseMove(int, int) {}
void EditorUi::onMouseUp(int, int) {}
void EditorUi::onMouseLeave() {}
void EditorUi::onMouseWheel(int, int, float) {}
bool EditorUi::onKey(int, int) { return false; }
void EditorUi::onFocusLost() {}
bool EditorUi::wantsKeyboard() const { return false; }
void EditorUi::toggleParameter(int) {}
double EditorUi::paramValue(int) const { return 0.0; }
int EditorUi::faderAt(int, int) const { return -1; }
int EditorUi::valueTextAt(int, int) const { return -1; }
void EditorUi::dragFader(int, int) {}
void EditorUi::stepFader(int, int) {}
void EditorUi::updateHover(int, int) {}
void EditorUi::clampScroll(int) {}
void EditorUi::endFaderGesture() {}
void EditorUi::setFaderValue(int, double) {}

} // namespace ktr::ui

namespace ktr::ui {
bool EditorUi::isPresetModified() const { return false; }
std::string EditorUi::currentPresetNameUtf8() const { return {}; }
} // namespace ktr::ui
