#pragma once
// Controller: the plug-in's VST 3 edit controller.
//
// Holds the 29 parameter objects in ParamId order (their classes print and
// parse the values the host shows), follows the processor state the host
// hands over (setComponentState, with the migration of older versions), and
// keeps the editor's own persistent state, saved as the controller state:
// version 7, four one-byte section flags, int32 editor height, int32 length
// and UTF-16 units of the current preset name, a one-byte snapshot flag and,
// when set, the 29 snapshot values.
//
// The editor reads and writes the public editor-state members directly and
// changes parameters only through setParamFromUi, which reports each change
// to the host as one begin/perform/end edit. No value the controller stores
// is NaN or infinite: such a value becomes the parameter's default.
// Everything runs on the host's user-interface thread; nothing is locked.

#include "plugin/parameters/parameter_table.h"

#include "public.sdk/source/vst/vsteditcontroller.h"

#include <cstdint>
#include <string>

namespace ktr {

class EditorView;
class Controller;

// The editor is linked by the module, not by the plug-in shell: it fills in
// these hooks when the module loads (installEditor). Without them createView
// answers null and the host shows its own parameter controls.
struct EditorHooks {
    // A new view for the controller, returned as the host's interface and as
    // the view itself; null when it cannot be made.
    Steinberg::IPlugView* (*createView)(Controller& controller, EditorView*& view) = nullptr;
    // The host changed a parameter while the view is open.
    void (*parameterChanged)(EditorView& view, int id, double value) = nullptr;
};

constexpr int kEditorSectionCount = 4;  // DECLICK, DECRACKLE, NOISE REDUCTION, TREBLE RECOVERY

class Controller : public Steinberg::Vst::EditController {
public:
    Controller();
    ~Controller() override;

    static Steinberg::FUnknown* createInstance(void* context);

    // IPluginBase
    Steinberg::tresult PLUGIN_API initialize(Steinberg::FUnknown* context) override;

    // IEditController
    Steinberg::tresult PLUGIN_API setComponentState(Steinberg::IBStream* state) override;
    // kResultFalse for an index outside 0..28 (the container would throw).
    Steinberg::tresult PLUGIN_API getParameterInfo(Steinberg::int32 paramIndex,
                                                   Steinberg::Vst::ParameterInfo& info) override;
    Steinberg::tresult PLUGIN_API setState(Steinberg::IBStream* state) override;
    Steinberg::tresult PLUGIN_API getState(Steinberg::IBStream* state) override;
    // A non-finite value is stored as the parameter's default; an open
    // editor is asked to repaint.
    Steinberg::tresult PLUGIN_API setParamNormalized(Steinberg::Vst::ParamID tag,
                                                     Steinberg::Vst::ParamValue value) override;
    // Only "editor" has a view (and only once the editor hooks are set); the
    // new view becomes openEditor.
    Steinberg::IPlugView* PLUGIN_API createView(Steinberg::FIDString name) override;

    static void setEditorHooks(const EditorHooks& hooks);

    // The editor's way to change a parameter: nothing happens for an unknown
    // id, a non-finite value or the current value; otherwise beginEdit, the
    // new value, performEdit and endEdit, so the host records the change.
    void setParamFromUi(ParamId id, double value);

    // A fader drag is one edit gesture, so the host records one change and
    // touch automation holds for the whole drag: beginUiEdit on the press,
    // setParamInUiEdit for each move (the rules of setParamFromUi, without
    // the begin and end), endUiEdit on the release. Unknown ids do nothing.
    void beginUiEdit(ParamId id);
    void setParamInUiEdit(ParamId id, double value);
    void endUiEdit(ParamId id);

    // Called by a view when it is destroyed: forgets it if it is the open one.
    void forgetEditor(EditorView* view);

    // Editor state, saved in the controller state.
    bool sectionCollapsed[kEditorSectionCount] = {};
    std::int32_t editorHeight = 0;           // 0 = none chosen
    std::u16string currentPresetName;        // empty = none
    double presetSnapshot[kParamCount] = {}; // values when the preset was loaded or saved
    bool presetSnapshotValid = false;
    EditorView* openEditor = nullptr;        // not owned

    OBJ_METHODS(Controller, EditController)

private:
    // A known id and a finite value that differs from the current one.
    bool changesValue(ParamId id, double value);
};

} // namespace ktr
