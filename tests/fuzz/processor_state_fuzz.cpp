// Processor state bytes from a project: setState either fails and changes
// nothing, or leaves values the parameters can hold with the count-keyed
// defaults in place; the controller reads the same bytes to the same values,
// and what the processor saves reads back to the same bytes and settings.

#include "plugin/controller.h"
#include "plugin/processor.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/saved_state.h"

#include "base/source/fobject.h"

#include <algorithm>
#include <cstdint>

using namespace Steinberg;
using ktr::test::Bytes;
using ktr::test::ReadStream;
using ktr::test::holdable;
using ktr::test::savedState;

namespace {

// One controller for every input, put back to the defaults a fresh one holds.
ktr::Controller& controllerAtDefaults()
{
    static ktr::Controller* c = [] {
        auto* made = new ktr::Controller();
        FUZZ_CHECK(made->initialize(nullptr) == kResultOk, "controller initialize failed");
        return made;
    }();
    for (int id = 0; id < ktr::kParamCount; ++id)
        c->setParamNormalized(static_cast<Vst::ParamID>(id), ktr::kParamSpecs[id].defaultNormalized);
    return *c;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const Bytes input(data, data + size);
    IPtr<ktr::Processor> p = owned(new ktr::Processor());
    const Bytes before = savedState(*p);
    ReadStream in(input);
    const tresult result = p->setState(&in);
    const Bytes saved = savedState(*p);
    FUZZ_CHECK(saved.size() == 4 + 8 * ktr::kParamCount, "saved %zu bytes", saved.size());
    if (result != kResultOk) {
        FUZZ_CHECK(size < 4, "a state of %zu bytes was refused", size);
        FUZZ_CHECK(saved == before, "a refused state changed the values");
        return 0;
    }
    FUZZ_CHECK(size >= 4, "a state without a version was accepted");
    const double* values = p->normalizedValues();
    for (int id = 0; id < ktr::kParamCount; ++id)
        FUZZ_CHECK(holdable(values[id]), "id %d holds %g", id, values[id]);

    // The defaults that depend only on how many values were read.
    const std::size_t count = std::min<std::size_t>((size - 4) / 8, ktr::kParamCount);
    if (count <= 9)
        FUZZ_CHECK(values[9] == 0.0, "DeClick stays on after %zu values", count);
    if (count <= 26)
        FUZZ_CHECK(values[26] == 0.5, "DeClick Protect %g after %zu values", values[26], count);
    if (count <= 27)
        FUZZ_CHECK(values[27] == 0.0, "Extra Precision %g after %zu values", values[27], count);
    if (count <= 28)
        FUZZ_CHECK(values[28] == 1.0, "Low-pass %g after %zu values", values[28], count);

    IPtr<ktr::Processor> again = owned(new ktr::Processor());
    ReadStream back(saved);
    FUZZ_CHECK(again->setState(&back) == kResultOk, "a saved state was refused");
    FUZZ_CHECK(savedState(*again) == saved, "a saved state reads back to other bytes");
    FUZZ_CHECK(again->currentSettings() == p->currentSettings(), "a saved state reads back to other settings");

    // The host hands the same bytes to the controller, which must show the
    // values the processor holds.
    ktr::Controller& c = controllerAtDefaults();
    ReadStream component(input);
    FUZZ_CHECK(c.setComponentState(&component) == kResultOk, "setComponentState refused a state");
    for (int id = 0; id < ktr::kParamCount; ++id) {
        const double shown = c.getParamNormalized(static_cast<Vst::ParamID>(id));
        FUZZ_CHECK(shown == values[id], "id %d: controller %.17g, processor %.17g", id, shown, values[id]);
    }
    return 0;
}
