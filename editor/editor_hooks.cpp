/*
 * Hands the controller two functions, one that makes a view and one that forwards a parameter
 * change to it. The first returns the new object as the host's interface and also through its view
 * argument; both are null if construction throws.
 */
#include "editor/editor_hooks.h"

#include "editor/editor_view.h"
#include "plugin/controller.h"

#include <new>

namespace ktr {

namespace {

Steinberg::IPlugView* createEditorView(Controller& controller, EditorView*& view)
{
    view = nullptr;
    try {
        view = new EditorView(&controller);
    } catch (...) {
        return nullptr; // no view: the host keeps its own controls
    }
    return static_cast<Steinberg::IPlugView*>(view);
}

void editorParameterChanged(EditorView& view, int id, double value)
{
    view.parameterChanged(id, value);
}

} // namespace

void installEditor()
{
    EditorHooks hooks;
    hooks.createView = &createEditorView;
    hooks.parameterChanged = &editorParameterChanged;
    Controller::setEditorHooks(hooks);
}

} // namespace ktr
