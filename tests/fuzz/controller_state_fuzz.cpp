// Controller state bytes from a project: setState keeps only what the
// controller can hold, and what it then saves reads back to the same bytes.
// setComponentState on the same bytes never leaves a value outside 0..1.

#include "plugin/controller.h"
#include "plugin/state/controller_state.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/saved_state.h"

#include "base/source/fobject.h"

#include <cstdint>

using namespace Steinberg;
using ktr::test::Bytes;
using ktr::test::ReadStream;
using ktr::test::holdable;
using ktr::test::savedState;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const Bytes input(data, data + size);
    IPtr<ktr::Controller> c = owned(new ktr::Controller());
    FUZZ_CHECK(c->initialize(nullptr) == kResultOk, "initialize failed");
    const Bytes before = savedState(*c);
    ReadStream in(input);
    const tresult result = c->setState(&in);
    const Bytes saved = savedState(*c);
    if (result != kResultOk)
        FUZZ_CHECK(saved == before, "a refused state changed the controller");
    FUZZ_CHECK(c->editorHeight >= 0 && c->editorHeight <= ktr::kMaxEditorHeight, "height %d",
               static_cast<int>(c->editorHeight));
    FUZZ_CHECK(c->currentPresetName.size() <= static_cast<std::size_t>(ktr::kMaxStoredNameUnits), "name of %zu units",
               c->currentPresetName.size());
    if (c->presetSnapshotValid)
        for (double v : c->presetSnapshot)
            FUZZ_CHECK(holdable(v), "snapshot value %g", v);

    IPtr<ktr::Controller> again = owned(new ktr::Controller());
    FUZZ_CHECK(again->initialize(nullptr) == kResultOk, "initialize failed");
    ReadStream back(saved);
    FUZZ_CHECK(again->setState(&back) == kResultOk, "a saved state was refused");
    FUZZ_CHECK(savedState(*again) == saved, "a saved state reads back to other bytes");

    // The same bytes offered as a processor state.
    ReadStream component(input);
    c->setComponentState(&component);
    for (int id = 0; id < ktr::kParamCount; ++id) {
        const double v = c->getParamNormalized(static_cast<Vst::ParamID>(id));
        FUZZ_CHECK(holdable(v), "id %d holds %g", id, v);
    }
    c->terminate();
    again->terminate();
    return 0;
}
