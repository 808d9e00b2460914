// An IPlugFrame for the view tests: answers resizeView as the test chooses
// (the host's way: resize, then call the view's onSize from inside) and
// counts the calls.
#pragma once

#include "base/source/fobject.h"
#include "pluginterfaces/gui/iplugview.h"

namespace ktr::test {

class RecordingFrame : public Steinberg::FObject, public Steinberg::IPlugFrame {
public:
    enum class Answer { kResize, kRefuse, kOtherHeight };
    Answer answer = Answer::kResize;
    int resizeCalls = 0;

    Steinberg::tresult PLUGIN_API resizeView(Steinberg::IPlugView* view,
                                             Steinberg::ViewRect* newSize) override
    {
        ++resizeCalls;
        if (answer == Answer::kRefuse) return Steinberg::kResultFalse;
        Steinberg::ViewRect given = *newSize;
        if (answer == Answer::kOtherHeight) given.bottom += 10;
        view->onSize(&given);
        return Steinberg::kResultOk;
    }

    OBJ_METHODS(RecordingFrame, FObject)
    DEFINE_INTERFACES
    DEF_INTERFACE(Steinberg::IPlugFrame)
    END_DEFINE_INTERFACES(FObject)
    REFCOUNT_METHODS(FObject)
};

} // namespace ktr::test
