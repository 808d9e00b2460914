// The "Window" button's menu of heights, and what a choice does.
#include "editor/editor_ui.h"

#include "editor/settings_file.h"
#include "plugin/controller.h"

#include <algorithm>
#include <cstdlib>

namespace ktr::ui {

namespace {

constexpr int kWindowSizeCount = 5;
// Order matters: row i gets id i + 1, and windowSizeHeight maps that id to its height.
constexpr const char* kWindowSizeLabels[kWindowSizeCount] = {
    "Small", "Medium", "Large", "Full (all sections open)", "Fit to screen",
};

} // namespace

// Ids 1 to 4 take the fixed heights; any other id follows the screen. A work area of 1040 gives
// 840, one of 400 gives the floor of 226.
int EditorUi::windowSizeHeight(int id) const
{
    static constexpr int kFixed[kWindowSizeCount - 1] = {480, 600, 720, kMaxWindowHeight};
    if (id >= 1 && id < kWindowSizeCount)
        return kFixed[id - 1];
    return std::max(226, host->workAreaHeight() - 200);
}

void EditorUi::showWindowSizeMenu()
{
    const int reference = preferredHeight();
    std::vector<MenuItem> rows(kWindowSizeCount);
    for (int i = 0; i < kWindowSizeCount; ++i) {
        const int h = windowSizeHeight(i + 1);
        rows[i].label = kWindowSizeLabels[i];
        rows[i].rightText = std::to_string(h) + " px";
        rows[i].id = i + 1;
        // One pixel of difference still counts as a match. Two rows can be ticked together, as
        // when a work area of 920 makes the last row 720 too.
        rows[i].checked = std::abs(reference - h) < 2;
    }
    openMenu(290, 35, 0, std::move(rows), [this](int id) { onWindowSizeChosen(id); });
}

void EditorUi::onWindowSizeChosen(int id)
{
    if (id < 1 || id > kWindowSizeCount)
        return;
    const int h = windowSizeHeight(id);
    // The chosen height is stored before the limit by content and before the host is asked, so it
    // is kept even if the resize is refused.
    storeHeight(h);
    controller->editorHeight = h;
    // A window is never taller than its content.
    const int target = std::max(kMinWindowHeight, std::min(contentHeight + kTopBarHeight, h));
    if (target == windowHeight)
        return;
    if (!host->requestResize(target))
        showMessage("This host does not let plug-ins change their window size while it is open. The new height is "
                    "stored and applies the next time the plug-in window is opened.",
                    {"OK"}, 0, nullptr);
}

} // namespace ktr::ui
