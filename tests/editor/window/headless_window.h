// A PlatformWindow without a window system, for the tests: it owns a canvas
// and paints it as the native window's WM_PAINT does (the first paint also
// tells the model the window was shown), and it records what the
// editor asked of it (repaints, cursor, focus, sizes); clipboardText returns
// whatever the test put in `clipboard`.
//
// installHeadlessWindows() makes createPlatformWindow build these (also where
// no native window exists); HeadlessWindow::live lists the open ones.
#pragma once

#include "editor/canvas/canvas.h"
#include "editor/platform/platform_window.h"

#include <string>
#include <vector>

namespace ktr::test {

class HeadlessWindow final : public PlatformWindow {
public:
    HeadlessWindow(EditorView* view, ui::EditorUi* ui, void* parent, int width, int height);
    ~HeadlessWindow() override;

    void setSize(int w, int h) override;
    void invalidate() override { ++invalidations; }
    void setCursor(int shape) override { cursor = shape; }
    void setFocus(bool take) override
    {
        if (take) focused = true;
    }
    std::string clipboardText() override { return clipboard; }

    // One frame of the client area, as WM_PAINT makes it.
    const Canvas& paint();

    EditorView* view;
    ui::EditorUi* ui;
    void* parent;
    int width;
    int height;
    int invalidations = 0;
    int cursor = 0;
    bool focused = false;
    std::string clipboard;
    Canvas canvas;
    bool shown = false; // the first frame was painted

    static std::vector<HeadlessWindow*> live;
};

void installHeadlessWindows();
void removeHeadlessWindows();

} // namespace ktr::test
