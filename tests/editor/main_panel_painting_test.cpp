// The main panel as pixels: probes worked out from the layout and palette
// (a = trunc(opacity * 1.0039216 + 0.5); channel = old + (a * (src - old) >> 8)),
// and whole frames compared with reference images.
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

using Steinberg::Vst::ParamID;

// Paints the main panel into an off-screen canvas and checks single pixels, repeatability and
// whole frames. A test sets parameters and collapsed flags on the controller, builds a model with
// modelAt, may scroll it, then calls render and reads the result through at or a reference image.
// The flags must be set before modelAt, since changing them directly on a live model needs a new
// layoutSections. render sizes the canvas to the model's current window height, so any height
// change has to come before it.
struct MainPanelPainting : test::ModelFixture {
    Canvas canvas;

    std::unique_ptr<EditorUi> modelAt(int height)
    {
        auto ui = makeModel();
        // Passing false keeps this height out of the controller's editorHeight, so it does not
        // carry over to the next model.
        ui->setWindowHeight(height, false);
        return ui;
    }
    void set(int id, double value) { controller->setParamNormalized(static_cast<ParamID>(id), value); }
    // At the default scale of 1, a canvas pixel matches a window coordinate, which the probes
    // depend on.
    void render(EditorUi& ui, float scale = 1.0f)
    {
        canvas.resize(kEditorWidth, ui.windowHeight, scale);
        ui.paint(canvas);
    }
    std::uint32_t at(int x, int y) const { return test::pixelAt(canvas, x, y); }
};

TEST_F(MainPanelPainting, ProbesAtFullHeightWithDefaults)
{
    auto ui = modelAt(1018);
    render(*ui);
    struct Probe {
        int x, y;
        std::uint32_t colour;
        const char* what;
    };
    // At height 1018 nothing is scrolled, so a probe's y is its content row plus 76: the line
    // under the first header is content row 29, 76 + 29 = 105. The last column is x = 613 in a
    // window 614 wide.
    const Probe probes[] = {
        {605, 300, 0xFF16181B, "background, no scrollbar"},
        {0, 500, 0xFF2A2E33, "left border"},
        {613, 500, 0xFF2A2E33, "right border"},
        {300, 1017, 0xFF2A2E33, "bottom border"},
        {300, 75, 0xFF2A2E33, "top bar bottom line"},
        {100, 39, 0xFF23272B, "top bar divider"},
        {600, 60, 0xFF121417, "top bar"},
        {20, 91, 0xFFE0A43A, "DeClick switch on"},
        {38, 91, 0xFF16181B, "its knob"},
        {48, 246, 0xFFE0A43A, "Threshold fill"},
        {48, 176, 0xFF2A2E33, "Threshold track above the fill"},
        {67, 663, 0xFF212428, "NR track dimmed"},
        {362, 900, 0xFFE0A43A, "Low-pass fill undimmed"},
        {261, 900, 0xFF212428, "Match Target track dimmed"},
        {437, 154, 0xFFE0A43A, "Multi-band selected"},
        {589, 154, 0xFF1D2024, "Single-band box"},
        {568, 190, 0xFFA3A9B1, "Extra Precision knob off"},
        {583, 190, 0xFF2A2E33, "Extra Precision body off"},
        {300, 105, 0xFF23272B, "line under an open header"},
        {527, 20, 0xFF121417, "Bypass off is outlined only"},
    };
    for (const Probe& p : probes)
        EXPECT_EQ(at(p.x, p.y), p.colour) << p.what << " at (" << p.x << ", " << p.y << ")";
}

TEST_F(MainPanelPainting, ProbesOfStates)
{
    struct Case {
        const char* what;
        std::function<void()> setUp;
        int height;
        int scroll;
        int x, y;
        std::uint32_t colour;
    };
    // Several probes reuse a point from the defaults test, so the pair shows the change: (67, 663)
    // goes from the dimmed 0xFF212428 to 0xFF2A2E33. At height 600 only 524 of the 942 content
    // rows fit, so a scrollbar appears.
    const Case cases[] = {
        {"NR on undims its track", [&] { set(16, 1); }, 1018, 0, 67, 663, 0xFF2A2E33},
        {"Bypass on", [&] { set(6, 1); }, 1018, 0, 527, 20, 0xFFC4553A},
        {"DeCrackle off dims its body", [&] { set(14, 0); }, 1018, 0, 430, 404, 0xFF1A1C20},
        {"but keeps the DeRumble row", [&] { set(14, 0); }, 1018, 0, 430, 440, 0xFF181A1D},
        {"collapsed header has no line", [&] { controller->sectionCollapsed[0] = true; }, 1018, 0, 300, 105,
         0xFF1A1C20},
        {"scrollbar thumb", [] {}, 600, 0, 608, 200, 0xFF3A3F46},
        {"scrollbar track", [] {}, 600, 0, 608, 500, 0xFF121417},
        {"Single-band dims Extra Precision", [&] { set(13, 1); }, 1018, 0, 583, 190, 0xFF212428},
        {"Single-band selected", [&] { set(13, 1); }, 1018, 0, 589, 154, 0xFFE0A43A},
    };
    for (const Case& c : cases) {
        // The controller outlives each case, so without these resets a switch turned off in one
        // case would still be off in the next.
        resetParameters();
        for (bool& collapsed : controller->sectionCollapsed)
            collapsed = false;
        c.setUp();
        auto ui = modelAt(c.height);
        ui->scrollTo(c.scroll);
        render(*ui);
        EXPECT_EQ(at(c.x, c.y), c.colour) << c.what;
    }
}

TEST_F(MainPanelPainting, PaintingChangesNoState)
{
    controller->sectionCollapsed[1] = true;
    set(16, 1);
    auto ui = modelAt(600);
    ui->scrollTo(100);
    // The counts are taken after setup, because building and scrolling the model may itself cause
    // calls. With section 1 collapsed the content is 713, so the scroll limit is 713 - 524 = 189
    // and the offset of 100 is not clamped.
    const auto calls = handler->calls.size();
    const int invalidations = host.invalidations;
    render(*ui);
    // The first frame has to be copied before the second render, which draws into the same canvas.
    Canvas first = canvas;
    render(*ui);
    EXPECT_EQ(std::vector<std::uint32_t>(first.pixelData(), first.pixelData() + 614 * 600),
              std::vector<std::uint32_t>(canvas.pixelData(), canvas.pixelData() + 614 * 600));
    EXPECT_EQ(handler->calls.size(), calls);
    EXPECT_EQ(host.invalidations, invalidations);
    EXPECT_EQ(ui->scrollOffset, 100);
}

TEST_F(MainPanelPainting, GoldenFrames)
{
    struct Frame {
        const char* name;
        std::function<void()> setUp;
        int height;  // 0: the content's height
        bool scrollToEnd;
    };
    // Passing -1 matches no section and so collapses all four.
    const auto onlyOpen = [&](int section) {
        for (int i = 0; i < kSectionCount; ++i)
            controller->sectionCollapsed[i] = i != section;
    };
    const Frame frames[] = {
        {"main_1018", [] {}, 1018, false},
        {"main_600_scrolled_to_end", [] {}, 600, true},
        {"only_declick_open", [&] { onlyOpen(0); }, 0, false},
        {"only_decrackle_open", [&] { onlyOpen(1); }, 0, false},
        {"only_noise_reduction_open", [&] { onlyOpen(2); }, 0, false},
        {"only_treble_recovery_open", [&] { onlyOpen(3); }, 0, false},
        {"declick_off", [&] { set(9, 0); }, 1018, false},
        {"decrackle_off", [&] { set(14, 0); }, 1018, false},
        {"noise_reduction_on", [&] { set(16, 1); }, 1018, false},
        {"all_collapsed", [&] { onlyOpen(-1); }, 0, false},
    };
    for (const Frame& frame : frames) {
        resetParameters();
        for (bool& collapsed : controller->sectionCollapsed)
            collapsed = false;
        frame.setUp();
        auto ui = modelAt(frame.height);
        // The content's height is known only once the model exists, so modelAt first runs with 0,
        // which the model holds at 1. With only section 0 open this gives 321 + 76 = 397.
        if (frame.height == 0)
            ui->setWindowHeight(ui->contentHeight + kTopBarHeight, false);
        // The scroll limit depends on the window height, so this must follow the final resize.
        if (frame.scrollToEnd)
            ui->scrollTo(ui->maxScroll());
        render(*ui);
        test::expectFrameMatchesGolden(canvas, frame.name);
    }
}

} // namespace
} // namespace ktr::ui
