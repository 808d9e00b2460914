/*
 * Collects the parameter points passed to a processor with one block and serves them back through
 * the SDK's index-based interfaces. Both ways of adding a queue or point from outside, add and
 * addParameterData, go through addEmptyQueue, so an id never gets two queues. Queues keep the
 * order in which their ids first appeared.
 */
#include "tools/host/parameter_changes.h"

namespace ktr::host {

using namespace Steinberg;
using namespace Steinberg::Vst;

int32 PLUGIN_API ParamValueQueue::getPointCount()
{
    return static_cast<int32>(points.size());
}

tresult PLUGIN_API ParamValueQueue::getPoint(int32 index, int32& sampleOffset, ParamValue& value)
{
    if (index < 0 || index >= getPointCount())
        return kResultFalse;
    sampleOffset = points[static_cast<size_t>(index)].first;
    value = points[static_cast<size_t>(index)].second;
    return kResultOk;
}

tresult PLUGIN_API ParamValueQueue::addPoint(int32 sampleOffset, ParamValue value, int32& index)
{
    // Points are appended as they come, neither sorted nor merged, so the caller decides their
    // order and two points at one offset both stay.
    points.emplace_back(sampleOffset, value);
    index = getPointCount() - 1;
    return kResultOk;
}

tresult PLUGIN_API ParamValueQueue::queryInterface(const TUID iid, void** obj)
{
    QUERY_INTERFACE(iid, obj, IParamValueQueue::iid, IParamValueQueue)
    QUERY_INTERFACE(iid, obj, FUnknown::iid, IParamValueQueue)
    *obj = nullptr;
    return kNoInterface;
}

ParamValueQueue& ParameterChanges::addEmptyQueue(ParamID id)
{
    for (auto& q : queues)
        if (q.getParameterId() == id)
            return q;
    // Growing the vector may move the queues, so references and pointers handed out earlier hold
    // only until the next new id or clear.
    queues.emplace_back(id);
    return queues.back();
}

ParamValueQueue& ParameterChanges::add(ParamID id, ParamValue value, int32 sampleOffset)
{
    ParamValueQueue& q = addEmptyQueue(id);
    int32 index = 0;
    q.addPoint(sampleOffset, value, index);
    return q;
}

int32 PLUGIN_API ParameterChanges::getParameterCount()
{
    return static_cast<int32>(queues.size());
}

IParamValueQueue* PLUGIN_API ParameterChanges::getParameterData(int32 index)
{
    if (index < 0 || index >= getParameterCount())
        return nullptr;
    return &queues[static_cast<size_t>(index)];
}

IParamValueQueue* PLUGIN_API ParameterChanges::addParameterData(const ParamID& id, int32& index)
{
    ParamValueQueue& q = addEmptyQueue(id);
    // The queues lie contiguously, so the distance from the first is the index: 2 for the third
    // queue.
    index = static_cast<int32>(&q - queues.data());
    return &q;
}

tresult PLUGIN_API ParameterChanges::queryInterface(const TUID iid, void** obj)
{
    QUERY_INTERFACE(iid, obj, IParameterChanges::iid, IParameterChanges)
    QUERY_INTERFACE(iid, obj, FUnknown::iid, IParameterChanges)
    *obj = nullptr;
    return kNoInterface;
}

} // namespace ktr::host
