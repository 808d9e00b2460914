// Preset file bytes (the user's folder holds files of any origin): the
// reader finds only values inside 0..1, of any header version; what a
// controller holding them writes reads back to the same values and text.
// Preset names from the file or the project never leave the preset folder,
// and a cleaned name is always one the folder takes.

#include "editor/preset_files.h"
#include "editor/preset_names.h"
#include "plugin/controller.h"
#include "tests/fuzz/fuzz_check.h"
#include "text/text_encoding.h"

#include "base/source/fobject.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

using namespace Steinberg;
namespace fs = std::filesystem;

namespace {

struct Fixture {
    ktr::Controller controller;
    std::string keys[ktr::kParamCount];
    fs::path folder;

    Fixture()
    {
        setenv("APPDATA", scratchFolder("preset-fuzz").c_str(), 1);
        FUZZ_CHECK(controller.initialize(nullptr) == kResultOk, "initialize failed");
        for (int id = 0; id < ktr::kParamCount; ++id)
            keys[id] = ktr::ui::presetKeyFor(controller, id);
        folder = ktr::ui::presetFolder();
    }

    void holdDefaults()
    {
        for (int id = 0; id < ktr::kParamCount; ++id)
            controller.setParamNormalized(static_cast<Vst::ParamID>(id), ktr::kParamSpecs[id].defaultNormalized);
    }
};

Fixture& fixture()
{
    static Fixture* f = new Fixture();
    return *f;
}

void checkName(std::string_view name)
{
    Fixture& f = fixture();
    if (const auto path = ktr::ui::presetPath(name)) {
        FUZZ_CHECK(path->parent_path() == f.folder, "a name leaves the folder");
        FUZZ_CHECK(path->extension() == ".tqpreset", "a name changes the extension");
    }
    const std::string cleaned = ktr::ui::sanitizePresetName(ktr::utf8ToUtf32(name));
    if (!cleaned.empty())
        FUZZ_CHECK(ktr::ui::presetPath(cleaned).has_value(), "the cleaned name \"%s\" is refused", cleaned.c_str());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Fixture& f = fixture();
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const int version = ktr::ui::presetFileVersion(bytes);
    FUZZ_CHECK(version >= 1 && version <= ktr::ui::kPresetFileVersion, "version %d", version);

    bool found[ktr::kParamCount];
    double values[ktr::kParamCount];
    ktr::ui::readPresetValues(bytes, f.keys, found, values);
    f.holdDefaults();
    for (int id = 0; id < ktr::kParamCount; ++id) {
        if (!found[id])
            continue;
        FUZZ_CHECK(ktr::ui::isPresetParameter(id), "id %d is no preset parameter", id);
        FUZZ_CHECK(std::isfinite(values[id]) && values[id] >= 0.0 && values[id] <= 1.0, "id %d reads %g", id,
                   values[id]);
        f.controller.setParamNormalized(static_cast<Vst::ParamID>(id), values[id]);
    }

    const std::string written = ktr::ui::presetFileText(f.controller);
    bool foundBack[ktr::kParamCount];
    double valuesBack[ktr::kParamCount];
    ktr::ui::readPresetValues(written, f.keys, foundBack, valuesBack);
    f.holdDefaults();
    for (int id = 0; id < ktr::kParamCount; ++id) {
        FUZZ_CHECK(foundBack[id] == ktr::ui::isPresetParameter(id), "id %d missing from a written preset", id);
        if (!foundBack[id])
            continue;
        // Written with ten decimals: off by at most half the last one.
        if (found[id])
            FUZZ_CHECK(std::fabs(valuesBack[id] - values[id]) <= 5.0001e-11, "id %d: %.17g written, %.17g read", id,
                       values[id], valuesBack[id]);
        f.controller.setParamNormalized(static_cast<Vst::ParamID>(id), valuesBack[id]);
    }
    FUZZ_CHECK(ktr::ui::presetFileText(f.controller) == written, "a written preset reads back to other text");

    // The first line as a preset name.
    checkName(bytes.substr(0, bytes.find('\n')));
    return 0;
}
