/*
 * Tracks every open headless window from constructor to destructor in a static list of non-owning
 * pointers, and swaps the factory behind createPlatformWindow so that code under test builds these
 * windows.
 */
#include "tests/editor/window/headless_window.h"

#include "editor/editor_ui.h"
#include "editor/platform/frame_paint.h"

#include <algorithm>

namespace ktr::test {

std::vector<HeadlessWindow*> HeadlessWindow::live;

HeadlessWindow::HeadlessWindow(EditorView* v, ui::EditorUi* model, void* p, int w, int h)
    : view(v), ui(model), parent(p), width(w), height(h)
{
    live.push_back(this);
}

HeadlessWindow::~HeadlessWindow()
{
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
}

void HeadlessWindow::setSize(int w, int h)
{
    width = w;
    height = h;
}

const Canvas& HeadlessWindow::paint()
{
    paintFrame(canvas, *ui, width, height);
    // The flag is set before the call, so a paint started from inside onWindowShown would not
    // report the window a second time.
    if (!shown) {
        shown = true;
        ui->onWindowShown();
    }
    return canvas;
}

namespace {
std::unique_ptr<PlatformWindow> makeHeadless(EditorView* view, ui::EditorUi* ui, void* parent, int w, int h)
{
    return std::make_unique<HeadlessWindow>(view, ui, parent, w, h);
}
} // namespace

void installHeadlessWindows()
{
    setPlatformWindowFactoryForTesting(&makeHeadless);
}

void removeHeadlessWindows()
{
    setPlatformWindowFactoryForTesting(nullptr);
}

} // namespace ktr::test
