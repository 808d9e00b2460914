#pragma once
// installEditor: gives the controller its editor (fills Controller's editor
// hooks with the view's constructor and its repaint call). The module does
// this when it loads; tests that open views call it themselves.

namespace ktr {

void installEditor();

} // namespace ktr
