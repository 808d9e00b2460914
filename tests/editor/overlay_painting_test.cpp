// The overlays as pixels: probes worked out from the layout and palette
// (a = trunc(opacity * 1.0039216 + 0.5); channel = old + (a * (src - old) >> 8)),
// culling of menu rows, and whole frames compared with reference images.
#include "tests/editor/model_fixture.h"

#include "editor/canvas/canvas.h"
#include "tests/editor/canvas/canvas_probe.h"
#include "tests/editor/canvas/frame_check.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace ktr::ui {
namespace {

// Puts the model's overlays into a known state, paints them into a canvas at scale 1, where a
// layout coordinate is also a pixel position, and checks the result. One test reads single pixels,
// one compares two ways of drawing the same scrolled menu, and one hands whole frames to the
// reference comparison. The canvas shows the model as the last render() found it, so a change of
// the model needs another render() before pixels are read. The controller is shared by the models
// that a test creates one after another.
struct OverlayPainting : test::ModelFixture {
    Canvas canvas;
    std::unique_ptr<EditorUi> ui;

    void SetUp() override
    {
        test::ModelFixture::SetUp();
        ui = makeModel();
        ui->setWindowHeight(600, false);
    }
    void render()
    {
        canvas.resize(kEditorWidth, ui->windowHeight, 1.0f);
        ui->paint(canvas);
    }
    std::uint32_t at(int x, int y) const { return test::pixelAt(canvas, x, y); }
    // Returns a copy, because the next render() paints into the same canvas and the culling test
    // needs two frames side by side.
    std::vector<std::uint32_t> pixels() const
    {
        return {canvas.pixelData(), canvas.pixelData() + canvas.pixelWidth() * canvas.pixelHeight()};
    }
    // Numbers start at 1000 so that names have four digits and text order equals numeric order.
    // The files are empty because the tests here only list them and load none.
    void presetFiles(int count)
    {
        const auto folder = test::presetsIn(appData.path());
        std::filesystem::create_directories(folder);
        for (int i = 0; i < count; ++i)
            test::writeBytes(folder / ("Preset " + std::to_string(1000 + i) + ".tqpreset"), "");
    }
};

TEST_F(OverlayPainting, Probes)
{
    struct Probe {
        const char* what;
        std::function<void()> setUp;
        int x, y;
        std::uint32_t colour;
    };
    // Button 0 stands rightmost: Replace spans x 393 to 476, and Cancel, index 1 and the default,
    // 301 to 384. Probes at x 393 and 301 therefore hit the left outlines. The lambda reads the ui
    // member when it is called, so it acts on the model made for that probe.
    const auto twoButtons = [&] { ui->showMessage("Replace?", {"Replace", "Cancel"}, 1, nullptr); };
    const Probe probes[] = {
        {"window-size menu body", [&] { ui->showWindowSizeMenu(); }, 295, 45, 0xFF1A1C20},
        {"its hovered row", [&] { ui->showWindowSizeMenu(), ui->onMouseMove(300, 45); }, 296, 45, 0xFF2A2E34},
        {"its border", [&] { ui->showWindowSizeMenu(); }, 290, 100, 0xFF3A3F46},
        {"dialog dims the window", [&] { ui->showMessage("Hi", {"OK"}, 0, nullptr); }, 605, 300, 0xFF0F1113},
        {"dialog box", [&] { ui->showMessage("Hi", {"OK"}, 0, nullptr); }, 125, 167, 0xFF1A1C20},
        {"default OK outline", [&] { ui->showMessage("Hi", {"OK"}, 0, nullptr); }, 393, 208, 0xFFE0A43A},
        {"default Cancel", twoButtons, 301, 208, 0xFFE0A43A},
        {"Replace", twoButtons, 393, 208, 0xFF3A3F46},
        {"Replace hovered", [&] { twoButtons(), ui->onMouseMove(420, 208); }, 393, 208, 0xFFCFCABF},
        {"preset box", [] {}, 62, 58, 0xFF33383E},
        {"preset box with its menu open", [&] { ui->showPresetMenu(); }, 62, 58, 0xFF3A3F46},
        {"Update without a preset", [] {}, 436, 58, 0xFF2A2E33},
        {"Update with one", [&] { controller->currentPresetName = u"x"; }, 436, 58, 0xFF3A3F46},
        {"About dims the main panel", [&] { ui->aboutOpen = true; }, 605, 300, 0xFF0E1012},
        {"and the top bar", [&] { ui->aboutOpen = true; }, 5, 30, 0xFF0D0E11},
        {"its close box", [&] { ui->aboutOpen = true; }, 484, 83, 0xFFA3A9B1},
        {"the donation card", [&] { ui->aboutOpen = true; }, 135, 470, 0xFF2B2722},
        {"the link", [&] { ui->aboutOpen = true; }, 300, 449, 0xFFE0A43A},
        {"the link hovered", [&] { ui->aboutOpen = true, ui->onMouseMove(300, 449); }, 300, 449, 0xFFEAB04A},
    };
    for (const Probe& p : probes) {
        // A new model drops the menu or dialog that the probe before left open.
        ui = makeModel();
        ui->setWindowHeight(600, false);
        // The name lives in the controller, not in the model, so without this the name from one
        // probe would change how Update looks in a later one.
        controller->currentPresetName.clear();
        p.setUp();
        render();
        EXPECT_EQ(at(p.x, p.y), p.colour) << p.what;
    }

    // DeClick Threshold being typed, at H 1018: the accent outline, then the field.
    ui = makeModel();
    ui->setWindowHeight(1018, false);
    ui->beginTextEntry(0);
    render();
    EXPECT_EQ(at(15, 279), 0xFFE0A43Au);
    EXPECT_EQ(at(18, 279), 0xFF0F1113u);
}

TEST_F(OverlayPainting, CulledMenuRowsLeaveThePixelsAsTheyWere)
{
    // One file more than the 900 names the menu lists, so its limit is exercised too.
    presetFiles(901);
    ui->showPresetMenu();
    ASSERT_EQ(ui->menu.items.size(), 904u); // 900 names, "Default settings", two separators, the folder
    // Both ends of the scroll range and a place between. The values are computed once, before the
    // body changes the menu.
    for (const int scroll : {0, 48 * 7, ui->menu.contentHeight - ui->menu.height}) {
        ui->menu.scroll = scroll;
        render();
        const std::vector<std::uint32_t> culled = pixels();
        // The same frame drawn row by row without culling: a menu of only the
        // rows that reach the box, placed where they stand.
        PopupMenu full = ui->menu;
        int top = full.y + 4 - scroll;
        std::vector<MenuItem> visible;
        int firstTop = 0;
        for (const MenuItem& item : full.items) {
            const int h = item.separator ? 9 : 24;
            // Keeps rows that reach inside the one-pixel border, even by a single line. With the
            // box at y 100, a 24-pixel row at 77 ends at 101 and is dropped, while one at 78 still
            // shows its last line.
            if (top + h > full.y + 1 && top < full.y + full.height - 1) {
                if (visible.empty())
                    firstTop = top;
                visible.push_back(item);
            }
            top += h;
        }
        // The box keeps its position and size, so both frames have the same area to compare.
        ui->menu.items = visible;
        // Solves top = y + 4 - scroll for the first kept row, which puts it back where it stood. A
        // first row 10 pixels above the box gives a scroll of 14.
        ui->menu.scroll = full.y + 4 - firstTop;
        // Indices shift in the shortened list, so an old hover index would mark another row.
        ui->menu.hover = -1;
        const int scrollOfFull = scroll;
        render();
        // Only the thumb may differ (it reads scroll and content): compare
        // everything left of it.
        const std::vector<std::uint32_t> rowByRow = pixels();
        // 614 is the row length of the frame at scale 1. The loops skip the border and the 7
        // rightmost columns of the box.
        for (int y = full.y + 1; y < full.y + full.height - 1; ++y)
            for (int x = full.x + 1; x < full.x + full.width - 7; ++x)
                ASSERT_EQ(culled[y * 614 + x], rowByRow[y * 614 + x]) << x << "," << y << " at " << scrollOfFull;
        // The next scroll value has to start from the complete list.
        ui->menu = full;
    }
}

TEST_F(OverlayPainting, GoldenFrames)
{
    struct Frame {
        const char* name;
        int height;
        std::function<void()> setUp;
    };
    const Frame frames[] = {
        {"window_size_menu_hover", 600, [&] { ui->showWindowSizeMenu(), ui->onMouseMove(320, 70); }},
        {"replace_dialog", 600,
         [&] {
             ui->showMessage("A preset named \"Shellac 78\" already exists. Replace it with the current settings?",
                             {"Replace", "Cancel"}, 1, nullptr);
         }},
        {"typing_a_value", 600,
         [&] {
             ui->beginTextEntry(0);
             ui->insertText(U"7.25");
             ui->onKey(5, 1);
         }},
        {"about_small", 480, [&] { ui->aboutOpen = true; }},
        {"about_roomy", 600, [&] { ui->aboutOpen = true; }},
        {"preset_menu", 600,
         [&] {
             presetFiles(12);
             controller->currentPresetName = u"Preset 1003";
             ui->showPresetMenu();
             ui->onMouseMove(150, 160);
         }},
        {"delete_question", 600,
         [&] {
             controller->currentPresetName = u"Cylinder, noisy";
             ui->confirmDeletePreset();
         }},
    };
    // Only the model is new for each frame. The controller's preset name and the files in the
    // preset folder carry over, so a frame added after the preset menu must set the name it
    // expects.
    for (const Frame& frame : frames) {
        ui = makeModel();
        ui->setWindowHeight(frame.height, false);
        frame.setUp();
        render();
        test::expectFrameMatchesGolden(canvas, frame.name);
    }
}

} // namespace
} // namespace ktr::ui
