/*
 * Sizes the canvas, then lets the model draw; a zero client size still gives one pixel.
 */
#include "editor/platform/frame_paint.h"

#include "editor/canvas/canvas.h"
#include "editor/editor_ui.h"

#include <algorithm>

namespace ktr {

void paintFrame(Canvas& canvas, ui::EditorUi& model, int clientWidth, int clientHeight)
{
    canvas.resize(std::max(1, clientWidth), std::max(1, clientHeight), 1.0f);
    model.paint(canvas);
}

} // namespace ktr
