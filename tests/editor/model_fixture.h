// A real controller, a fake host and a settings folder of the test's own,
// for driving EditorUi headless. The settings file is pinned so that the
// About panel stays closed unless a test asks for a first run.
#pragma once

#include "editor/editor_ui.h"
#include "plugin/controller.h"
#include "tests/editor/fake_host.h"
#include "tests/editor/temp_settings.h"
#include "tests/plugin/recording_handler.h"

#include "base/source/fobject.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace ktr::test {

inline std::filesystem::path settingsIniIn(const std::filesystem::path& appData)
{
    return appData / "VQ" / "TessaloomVQ" / "settings.ini";
}

inline std::filesystem::path presetsIn(const std::filesystem::path& appData)
{
    return appData / "VQ" / "TessaloomVQ" / "Presets";
}

struct ModelFixture : ::testing::Test {
    TempFolder appData;
    ScopedEnvironment appDataVariable{"APPDATA", &appData.path()};
    Steinberg::IPtr<Controller> controller = Steinberg::owned(new Controller());
    Steinberg::IPtr<RecordingHandler> handler = Steinberg::owned(new RecordingHandler());
    FakeHost host;

    void SetUp() override
    {
        ASSERT_EQ(controller->initialize(nullptr), Steinberg::kResultOk);
        controller->setComponentHandler(handler);
        std::filesystem::create_directories(settingsIniIn(appData.path()).parent_path());
        writeBytes(settingsIniIn(appData.path()), "[Info]\r\nShownVersion=1.9.7\r\n");
    }
    void TearDown() override { controller->terminate(); }

    // Every parameter back at its default.
    void resetParameters()
    {
        for (int id = 0; id < kParamCount; ++id) {
            const auto tag = static_cast<Steinberg::Vst::ParamID>(id);
            controller->setParamNormalized(tag, controller->getParameterObject(tag)->getInfo().defaultNormalizedValue);
        }
    }

    // A model as the view makes it: initial height, then that height.
    std::unique_ptr<ui::EditorUi> makeModel()
    {
        auto ui = std::make_unique<ui::EditorUi>(controller.get(), &host);
        ui->setWindowHeight(ui->initialHeight(), false);
        host.ui = ui.get();
        return ui;
    }
};

// A model at 600 pixels with the preset folder's path, for the preset tests.
struct PresetFixture : ModelFixture {
    std::unique_ptr<ui::EditorUi> ui;
    std::filesystem::path presets;

    void SetUp() override
    {
        ModelFixture::SetUp();
        ui = makeModel();
        ui->setWindowHeight(600, false);
        presets = presetsIn(appData.path());
        std::filesystem::create_directories(presets);
    }
    double value(int id) { return controller->getParamNormalized(static_cast<Steinberg::Vst::ParamID>(id)); }
    void set(int id, double v) { controller->setParamNormalized(static_cast<Steinberg::Vst::ParamID>(id), v); }
};

} // namespace ktr::test
