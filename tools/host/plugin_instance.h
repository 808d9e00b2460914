#pragma once
// One instance of a module's audio effect as a host sees it: the component
// (created from the factory's first "Audio Module Class" class), its audio
// processor, and its edit controller when the controller class can be
// created. Both are initialised with a small host context and terminated
// and released by the destructor. States are read and written as bytes.

#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ktr::host {

using Bytes = std::vector<std::uint8_t>;

class PluginInstance {
public:
    static std::unique_ptr<PluginInstance> create(Steinberg::IPluginFactory* factory, std::string& error);
    ~PluginInstance();

    PluginInstance(const PluginInstance&) = delete;
    PluginInstance& operator=(const PluginInstance&) = delete;

    Steinberg::Vst::IComponent* component() const { return comp; }
    Steinberg::Vst::IAudioProcessor* processor() const { return proc; }
    Steinberg::Vst::IEditController* controller() const { return ctrl; }

    // The controller's parameters (empty without a controller).
    std::vector<Steinberg::Vst::ParameterInfo> parameters() const;
    // Finds a parameter by decimal id or by title (UTF-8).
    bool findParameter(const std::string& idOrTitle, Steinberg::Vst::ParamID& id) const;
    // The controller's text of a normalized value; empty without a controller.
    std::string valueText(Steinberg::Vst::ParamID id, double normalized) const;

    bool getProcessorState(Bytes& out) const;
    bool setProcessorState(const Bytes& in) const;
    bool getControllerState(Bytes& out) const;
    bool setControllerState(const Bytes& in) const;

private:
    PluginInstance() = default;

    Steinberg::Vst::IComponent* comp = nullptr;
    Steinberg::Vst::IAudioProcessor* proc = nullptr;
    Steinberg::Vst::IEditController* ctrl = nullptr;
};

// A zero-terminated UTF-16 string of the SDK as UTF-8.
std::string toUtf8(const Steinberg::Vst::TChar* text);

} // namespace ktr::host
