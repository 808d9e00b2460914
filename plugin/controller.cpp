/*
 * Holds the plug-in's parameters on the editing side and carries changes between the host, saved
 * state and an open editor. initialize builds the parameters from kParamSpecs; host values and
 * restored state then pass through setParamNormalized, which also informs the editor. Changes from
 * the editor take the other way: they go straight to the base class and reach the host through
 * performEdit. createView returns no view until setEditorHooks has supplied a function for it.
 */
#include "plugin/controller.h"

#include "plugin/state/parameter_migration.h"
#include "plugin/parameters/parameter_objects.h"
#include "plugin/state/processor_state.h"

#include "pluginterfaces/gui/iplugview.h"

#include <cmath>
#include <cstring>
#include <new>

// The SDK copy the plug-in builds against leaves this interface id undefined;
// the edit controller base's view class queries it. Defined here, where
// every link that uses the controller picks it up.
namespace Steinberg {
DEF_CLASS_IID(IPlugView)
} // namespace Steinberg

namespace ktr {

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// One set of hooks serves every controller in the process; the open editor is kept per controller.
EditorHooks gEditorHooks;

// Migration reads and writes the parameters, so an open editor follows.
class ControllerValueAccess final : public ParameterValueAccess {
public:
    explicit ControllerValueAccess(Controller& c) : controller(c) {}
    double value(ParamId id) const override
    {
        return controller.getParamNormalized(static_cast<ParamID>(id));
    }
    void setValue(ParamId id, double v) override
    {
        controller.setParamNormalized(static_cast<ParamID>(id), v);
    }

private:
    Controller& controller;
};

} // namespace

Controller::Controller() = default;

Controller::~Controller() = default;

FUnknown* Controller::createInstance(void*)
{
    auto* controller = new (std::nothrow) Controller();
    if (controller == nullptr)
        return nullptr;
    return static_cast<IEditController*>(controller);
}

tresult PLUGIN_API Controller::initialize(FUnknown* context)
{
    const tresult result = EditController::initialize(context);
    if (result != kResultOk)
        return result;
    // No exception may reach the host, and a half-built parameter list is emptied before failure
    // is reported.
    try {
        for (const ParamSpec& spec : kParamSpecs)
            parameters.addParameter(createParameterObject(spec));
    } catch (...) {
        parameters.removeAll();
        return kResultFalse;
    }
    return kResultOk;
}

tresult PLUGIN_API Controller::setComponentState(IBStream* state)
{
    // Reads the whole state first, so a failed read leaves the parameters as they were.
    ProcessorStateData read;
    if (!readProcessorState(state, read))
        return kResultFalse;
    for (std::int32_t k = 0; k < read.count; ++k)
        setParamNormalized(static_cast<ParamID>(k), read.values[k]);
    // Migration runs after the stored values are in place, because it reads and rewrites them
    // through the controller.
    ControllerValueAccess access(*this);
    migrateParameterValues(read.version, read.count, access);
    return kResultOk;
}

tresult PLUGIN_API Controller::getParameterInfo(int32 paramIndex, ParameterInfo& info)
{
    // paramIndex is a place in the parameter list, not a parameter id.
    if (paramIndex < 0 || paramIndex >= parameters.getParameterCount())
        return kResultFalse;
    return EditController::getParameterInfo(paramIndex, info);
}

tresult PLUGIN_API Controller::setParamNormalized(ParamID tag, ParamValue value)
{
    // A stored NaN could never be moved again by the editor.
    if (!std::isfinite(value))
        if (const Parameter* parameter = getParameterObject(tag))
            value = parameter->getInfo().defaultNormalizedValue;
    const tresult result = EditController::setParamNormalized(tag, value);
    // The editor gets the value read back from the parameter, which may differ from the one passed
    // in, for example after clamping.
    if (openEditor != nullptr && gEditorHooks.parameterChanged != nullptr)
        gEditorHooks.parameterChanged(*openEditor, static_cast<int>(tag), getParamNormalized(tag));
    return result;
}

void Controller::setParamFromUi(ParamId id, double value)
{
    const auto tag = static_cast<ParamID>(id);
    // An unchanged value ends here, so the host sees no empty edit.
    if (!changesValue(id, value))
        return;
    beginEdit(tag);
    EditController::setParamNormalized(tag, value);  // the editor repaints on its own
    performEdit(tag, value);
    endEdit(tag);
}

bool Controller::changesValue(ParamId id, double value)
{
    const auto tag = static_cast<ParamID>(id);
    if (getParameterObject(tag) == nullptr || !std::isfinite(value))
        return false;
    const double current = getParamNormalized(tag);
    // A plain comparison without tolerance: 0.5 against 0.5 is no change, and a NaN as current
    // value would make both tests false.
    return value < current || value > current;
}

// Opens a gesture such as a drag: setParamInUiEdit may follow many times, and endUiEdit must close
// it so that the host sees one edit.
void Controller::beginUiEdit(ParamId id)
{
    const auto tag = static_cast<ParamID>(id);
    if (getParameterObject(tag) != nullptr)
        beginEdit(tag);
}

void Controller::setParamInUiEdit(ParamId id, double value)
{
    if (!changesValue(id, value))
        return;
    const auto tag = static_cast<ParamID>(id);
    EditController::setParamNormalized(tag, value);
    performEdit(tag, value);
}

void Controller::endUiEdit(ParamId id)
{
    const auto tag = static_cast<ParamID>(id);
    if (getParameterObject(tag) != nullptr)
        endEdit(tag);
}

IPlugView* PLUGIN_API Controller::createView(FIDString name)
{
    if (name == nullptr || std::strcmp(name, ViewType::kEditor) != 0 || gEditorHooks.createView == nullptr)
        return nullptr;
    // The hook fills in view beside the interface it returns; only a successful call replaces the
    // remembered editor.
    EditorView* view = nullptr;
    IPlugView* plugView = gEditorHooks.createView(*this, view);
    if (plugView != nullptr)
        openEditor = view;
    return plugView;
}

void Controller::setEditorHooks(const EditorHooks& hooks)
{
    gEditorHooks = hooks;
}

void Controller::forgetEditor(EditorView* view)
{
    // The comparison keeps a newer editor registered when an older one goes. A view must be
    // forgotten before it is destroyed, since setParamNormalized dereferences openEditor.
    if (openEditor == view)
        openEditor = nullptr;
}

} // namespace ktr
