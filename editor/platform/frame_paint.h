#pragma once
// paintFrame: one whole frame of the editor, as every window paint makes it:
// the canvas sized to the client area (at least 1 x 1, scale 1, opaque
// black), then the model paints into it. The caller copies it to the screen.

namespace ktr {

class Canvas;
namespace ui {
class EditorUi;
}

void paintFrame(Canvas& canvas, ui::EditorUi& model, int clientWidth, int clientHeight);

} // namespace ktr
