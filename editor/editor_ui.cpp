/*
 * Keeps the section layout, window height and scroll offset consistent with one another. Folded
 * flags come from the controller, layoutSections turns them into tops, bottoms and contentHeight,
 * and the height and scroll limits are computed from those, so layout has to run first. A resize
 * asked of the host comes back through setWindowHeight, possibly before requestResize returns.
 * Both toggleSection and setWindowHeight limit the offset again, since either can shrink the
 * scroll range.
 */
#include "editor/editor_ui.h"

#include "editor/settings_file.h"
#include "plugin/controller.h"

#include <algorithm>
#include <cmath>

namespace ktr::ui {

namespace {

// Body heights without the header: with all four open, 226 + 1 + 259 + 1 + 226 + 1 + 226 + 2 gives
// the 942 of kContentHeightAllOpen.
constexpr int kSectionBodyHeight[kSectionCount] = {196, 229, 196, 196};

} // namespace

EditorUi::EditorUi(Controller* c, HostServices* h)
    : controller(c), host(h), sectionTop{}, sectionBottom{}, collapsed{}, contentHeight(0), windowHeight(600),
      scrollOffset(0), draggedFader(-1), scrollbarDragging(false), dragStartY(0), dragStartScroll(0),
      aboutOpen(false), infoHover(false), aboutLinkHover(false), mouseX(-1), mouseY(-1), gestureParam(-1),
      aboutShownPending(false)
{
    layoutSections();
    // The version is written once the panel has really been shown: hosts may
    // create a view only to probe it and never attach it.
    if (iniGet("Info", "ShownVersion") != kProgramVersion) {
        aboutOpen = true;
        aboutShownPending = true;
    }
}

EditorUi::~EditorUi()
{
    endFaderGesture();
}

void EditorUi::onWindowShown()
{
    if (!aboutShownPending)
        return;
    aboutShownPending = false;
    if (aboutOpen)
        iniSet("Info", "ShownVersion", kProgramVersion);
}

void EditorUi::layoutSections()
{
    int top = 0;
    for (int i = 0; i < kSectionCount; ++i) {
        collapsed[i] = controller->sectionCollapsed[i];
        sectionTop[i] = top;
        sectionBottom[i] = top + kSectionHeaderHeight + (collapsed[i] ? 0 : kSectionBodyHeight[i]);
        top = sectionBottom[i] + 1;
    }
    contentHeight = sectionBottom[kSectionCount - 1] + 2;
}

Rect EditorUi::sectionHeaderRect(int section) const
{
    return {12, sectionTop[section] + 1, 140, sectionTop[section] + 29};
}

int EditorUi::preferredHeight() const
{
    if (controller->editorHeight > 0)
        return controller->editorHeight;
    if (const int stored = readStoredHeight(); stored > 0)
        return stored;
    const int work = host->workAreaHeight();
    const int share = static_cast<int>(std::trunc(0.6 * work));
    // Sixty percent of the work area, held to 200 pixels less than it on small screens, but at
    // least 276: 1040 gives 624, 480 gives 280, 400 gives 276.
    return std::max(276, std::min(share, std::max(work - 200, 226)));
}

int EditorUi::initialHeight()
{
    layoutSections();
    return std::max(kMinWindowHeight, std::min(contentHeight + kTopBarHeight, preferredHeight()));
}

bool EditorUi::requestHeight(int height)
{
    height = std::max(height, kMinWindowHeight);
    if (height == windowHeight)
        return true;
    return host->requestResize(height);
}

void EditorUi::toggleSection(int section)
{
    const int old = contentHeight;
    controller->sectionCollapsed[section] = !controller->sectionCollapsed[section];
    layoutSections();
    // The window follows when the content shrank or when it already showed everything; a window
    // that was scrolling keeps its height as a section opens.
    if (contentHeight < old || windowHeight >= old + kTopBarHeight) {
        const int target = std::max(kMinWindowHeight, std::min(preferredHeight(), contentHeight + kTopBarHeight));
        // A host that refuses keeps the old height, and the panel scrolls.
        if (target != windowHeight)
            host->requestResize(target);
    }
    clampScroll(scrollOffset);
    host->invalidate();
}

void EditorUi::setWindowHeight(int height, bool fromHost)
{
    // Collapsing the first section of a 1018-pixel window leaves 746 of content and can ask for
    // 822; that is above 746 + 74, so editorHeight keeps its value.
    windowHeight = std::max(height, 1);
    // A height that shows more than the content came from a collapse, not
    // from the user: storing it would keep the window small after reopening.
    if (fromHost && (height == controller->editorHeight || height <= contentHeight + 74))
        controller->editorHeight = height;
    clampScroll(scrollOffset);
    host->invalidate();
    if (fromHost && menu.open) {
        menu.open = false;
        host->invalidate();
    }
}

int EditorUi::maxScroll() const
{
    return std::max(0, contentHeight - windowHeight + kTopBarHeight);
}

void EditorUi::clampScroll(int requested)
{
    const int clamped = std::max(0, std::min(requested, maxScroll()));
    // A changing offset commits a running text entry first, while the old offset still holds.
    if (clamped != scrollOffset && textEntry.field >= 0)
        endTextEntry(true);
    scrollOffset = clamped;
}

void EditorUi::scrollTo(int offset)
{
    clampScroll(offset);
    host->invalidate();
}

int EditorUi::toContentY(int windowY) const
{
    return windowY + scrollOffset - kTopBarHeight;
}

int EditorUi::toWindowY(int contentY) const
{
    return contentY - scrollOffset + kTopBarHeight;
}

} // namespace ktr::ui
