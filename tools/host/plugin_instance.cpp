/*
 * Brings a plug-in's component, processor and optional controller to life from a factory, and
 * takes them down again in the destructor. The component must be created and initialized before
 * its processor interface is asked for and before its state can be handed to the controller. After
 * that, states travel as byte vectors through temporary memory streams, and a new processor state
 * is passed on to the controller too, so that both halves agree. Parameter queries go to the
 * controller and come back empty without one.
 */
#include "tools/host/plugin_instance.h"

#include "text/text_encoding.h"

#include "public.sdk/source/common/memorystream.h"
#include "pluginterfaces/vst/ivsthostapplication.h"

#include <cstring>

namespace ktr::host {

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// The host context handed to initialize: a name and nothing else.
class HostApplication : public IHostApplication {
public:
    virtual ~HostApplication() = default;
    tresult PLUGIN_API getName(String128 name) override
    {
        const char* text = "TessaloomVQ offline host";
        size_t i = 0;
        // Stops at 127 so the terminator still fits into the 128 units of a String128; widening
        // char by char is enough because the text is plain ASCII.
        for (; text[i] != 0 && i < 127; ++i)
            name[i] = static_cast<TChar>(text[i]);
        name[i] = 0;
        return kResultOk;
    }
    // The host offers no objects of its own, so a plug-in asking for one, such as a message, gets
    // null and a failure result.
    tresult PLUGIN_API createInstance(TUID, TUID, void** obj) override
    {
        *obj = nullptr;
        return kResultFalse;
    }
    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override
    {
        QUERY_INTERFACE(iid, obj, IHostApplication::iid, IHostApplication)
        QUERY_INTERFACE(iid, obj, FUnknown::iid, IHostApplication)
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
};

// One static object serves every instance, which is why its reference counts are constant and
// release never deletes it.
HostApplication gHostApplication;

// Writes the bytes into the stream and rewinds it for the reader.
void fillStream(MemoryStream& stream, const Bytes& bytes)
{
    int32 written = 0;
    // The const_cast only satisfies the stream's non-const signature; write reads from the buffer
    // and does not change it.
    stream.write(const_cast<std::uint8_t*>(bytes.data()), static_cast<int32>(bytes.size()), &written);
    stream.seek(0, IBStream::kIBSeekSet, nullptr);
}

bool readStream(MemoryStream& stream, Bytes& out)
{
    // Copies the whole stream from its start, whatever the current read or write position is.
    out.assign(reinterpret_cast<const std::uint8_t*>(stream.getData()),
               reinterpret_cast<const std::uint8_t*>(stream.getData()) + stream.getSize());
    return true;
}

} // namespace

std::string toUtf8(const TChar* text)
{
    if (text == nullptr)
        return {};
    std::u16string units;
    for (; *text != 0; ++text)
        units.push_back(static_cast<char16_t>(*text));
    return utf16ToUtf8(units);
}

std::unique_ptr<PluginInstance> PluginInstance::create(IPluginFactory* factory, std::string& error)
{
    // Held by the smart pointer from the start, so each early return below runs the destructor,
    // which copes with members that are still null. make_unique cannot reach the private
    // constructor.
    std::unique_ptr<PluginInstance> inst(new PluginInstance());
    const int32 count = factory->countClasses();
    // Ends at the first audio effect class that can really be created; one whose creation fails is
    // passed over and the search goes on.
    for (int32 i = 0; i < count && inst->comp == nullptr; ++i) {
        PClassInfo info;
        if (factory->getClassInfo(i, &info) != kResultOk)
            continue;
        if (std::strcmp(info.category, kVstAudioEffectClass) != 0)
            continue;
        void* obj = nullptr;
        if (factory->createInstance(info.cid, IComponent::iid, &obj) == kResultOk && obj != nullptr)
            inst->comp = static_cast<IComponent*>(obj);
    }
    if (inst->comp == nullptr) {
        error = "the factory created no audio effect";
        return nullptr;
    }
    if (inst->comp->initialize(&gHostApplication) != kResultOk) {
        error = "the component refused initialize";
        return nullptr;
    }
    void* obj = nullptr;
    if (inst->comp->queryInterface(IAudioProcessor::iid, &obj) != kResultOk || obj == nullptr) {
        error = "the component has no IAudioProcessor";
        return nullptr;
    }
    inst->proc = static_cast<IAudioProcessor*>(obj);

    // The controller is optional: if any step here fails, ctrl stays or becomes null and create
    // still succeeds.
    TUID controllerCid;
    if (inst->comp->getControllerClassId(controllerCid) == kResultOk) {
        obj = nullptr;
        if (factory->createInstance(controllerCid, IEditController::iid, &obj) == kResultOk && obj != nullptr) {
            inst->ctrl = static_cast<IEditController*>(obj);
            if (inst->ctrl->initialize(&gHostApplication) != kResultOk) {
                // Released and cleared here so the destructor does not call terminate on a
                // controller that refused initialize.
                inst->ctrl->release();
                inst->ctrl = nullptr;
            } else {
                Bytes state;
                // Gives the controller the component's starting state, so its parameter values
                // match the processor's from the beginning.
                if (inst->getProcessorState(state) && !state.empty()) {
                    MemoryStream stream;
                    fillStream(stream, state);
                    inst->ctrl->setComponentState(&stream);
                }
            }
        }
    }
    return inst;
}

PluginInstance::~PluginInstance()
{
    // Each object is terminated before its reference is given up, the controller ahead of the
    // component. proc came from queryInterface and holds a reference of its own, so it is released
    // separately but not terminated.
    if (ctrl != nullptr) {
        ctrl->terminate();
        ctrl->release();
    }
    if (proc != nullptr)
        proc->release();
    if (comp != nullptr) {
        comp->terminate();
        comp->release();
    }
}

std::vector<ParameterInfo> PluginInstance::parameters() const
{
    std::vector<ParameterInfo> out;
    if (ctrl == nullptr)
        return out;
    const int32 n = ctrl->getParameterCount();
    for (int32 i = 0; i < n; ++i) {
        ParameterInfo info{};
        if (ctrl->getParameterInfo(i, info) == kResultOk)
            out.push_back(info);
    }
    return out;
}

bool PluginInstance::findParameter(const std::string& idOrTitle, ParamID& id) const
{
    // At most nine digits count as an id, so the largest, 999999999, fits a ParamID and stoul
    // cannot throw. Such an id is returned without asking the controller whether it exists, and a
    // title made only of a few digits cannot be found by name. Longer digit strings are compared
    // with the titles.
    bool numeric = !idOrTitle.empty() &&
                   idOrTitle.find_first_not_of("0123456789") == std::string::npos && idOrTitle.size() < 10;
    if (numeric) {
        id = static_cast<ParamID>(std::stoul(idOrTitle));
        return true;
    }
    for (const ParameterInfo& info : parameters()) {
        if (toUtf8(info.title) == idOrTitle) {
            id = info.id;
            return true;
        }
    }
    return false;
}

std::string PluginInstance::valueText(ParamID id, double normalized) const
{
    if (ctrl == nullptr)
        return {};
    String128 text{};
    if (ctrl->getParamStringByValue(id, normalized, text) != kResultOk)
        return {};
    return toUtf8(text);
}

bool PluginInstance::getProcessorState(Bytes& out) const
{
    MemoryStream stream;
    if (comp->getState(&stream) != kResultOk)
        return false;
    return readStream(stream, out);
}

bool PluginInstance::setProcessorState(const Bytes& in) const
{
    MemoryStream stream;
    fillStream(stream, in);
    if (comp->setState(&stream) != kResultOk)
        return false;
    if (ctrl != nullptr) {
        // The component's read moved the stream position, so it is rewound or the controller would
        // not see the state from its start. The controller's result does not affect the return
        // value.
        stream.seek(0, IBStream::kIBSeekSet, nullptr);
        ctrl->setComponentState(&stream);
    }
    return true;
}

bool PluginInstance::getControllerState(Bytes& out) const
{
    if (ctrl == nullptr)
        return false;
    MemoryStream stream;
    if (ctrl->getState(&stream) != kResultOk)
        return false;
    return readStream(stream, out);
}

bool PluginInstance::setControllerState(const Bytes& in) const
{
    if (ctrl == nullptr)
        return false;
    MemoryStream stream;
    fillStream(stream, in);
    return ctrl->setState(&stream) == kResultOk;
}

} // namespace ktr::host
