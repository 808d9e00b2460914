// Mouse, wheel and keys through the model, with the edits the host receives
// and the values the layout's formulas give.
#include "tests/editor/model_fixture.h"

#include "editor/canvas/canvas.h"
#include "tests/editor/canvas/canvas_probe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace ktr::ui {
namespace {

using Steinberg::Vst::ParamID;
using Calls = std::vector<std::string>;

// Drives the editor model with mouse, wheel and key events and checks the edits that reach the
// host handler, the controller's values and the model's own state. Each edit is recorded as text
// in the order begin, perform, end, so a test can compare a whole gesture with a list of strings.
// Presses are routed by position, and an open menu or dialog takes input before the controls
// beneath it. Coordinates are mostly written as sums: 76 for the top bar, then a section's offset,
// then a place within the section.
std::string perform(int id, double value)
{
    return "perform " + std::to_string(id) + " " + std::to_string(value);
}

// The full record of one finished edit. std::to_string prints six decimals, so edit(9, 0) expects
// "begin 9", "perform 9 0.000000" and "end 9".
Calls edit(int id, double value)
{
    return {"begin " + std::to_string(id), perform(id, value), "end " + std::to_string(id)};
}

// The controller, handler and host come from the base fixture, while the model is held here.
// Members of a derived class are destroyed before those of its base, so the model goes while the
// base's members still exist.
struct EditorInput : test::ModelFixture {
    std::unique_ptr<EditorUi> ui;

    void SetUp() override
    {
        test::ModelFixture::SetUp();
        ui = makeModel();
        // 1018 is the 76 of the top bar plus 942 of content, so everything fits and there is no
        // scrollbar. Tests that need to scroll lower the height to 600.
        ui->setWindowHeight(1018, false);
    }
    double value(int id) { return controller->getParamNormalized(static_cast<ParamID>(id)); }
    void set(int id, double v) { controller->setParamNormalized(static_cast<ParamID>(id), v); }
    // A press and a release at the same point; the release matters because a press on a fader
    // leaves a drag open.
    void click(int x, int y, bool isDouble = false)
    {
        ui->onMouseDown(x, y, isDouble);
        ui->onMouseUp(x, y);
    }
};

TEST_F(EditorInput, ClicksSendOneEditEach)
{
    struct Case {
        const char* what;
        int x, y;
        Calls calls;
    };
    // Empty call lists mark clicks that must not send an edit: choosing an option that is already
    // active, or hitting a gap, plain text or the background. The table relies on default
    // parameter values, since a switch sends the opposite of its current state.
    const Case cases[] = {
        {"DeClick switch", 20, 91, edit(9, 0)},
        {"DeClick title", 100, 80, edit(9, 0)},
        {"Bypass", 557, 20, edit(6, 1)},
        {"Invert Output", 404, 7, edit(5, 1)},
        {"Transient Divider", 450, 76 + 487 + 15, edit(20, 0)},
        {"Single-band", 520, 76 + 63 + 10, edit(13, 1)},
        {"Multi-band already", 511, 76 + 63 + 10, {}},
        {"Extra Precision, also while dimmed", 500, 76 + 110, edit(27, 1)},
        {"Noise Level low", 440, 76 + 227 + 70, edit(3, 0)},
        {"Noise Level medium already", 500, 76 + 227 + 70, {}},
        {"Noise Level high", 560, 76 + 227 + 70, edit(3, 1)},
        {"Include DeRumble", 500, 76 + 227 + 110, edit(4, 0)},
        {"Protect Transients", 500, 76 + 227 + 140, edit(7, 0)},
        {"gap between the two rows", 500, 76 + 227 + 99 + 32, {}},
        {"TREBLE RECOVERY header left of 150", 145, 76 + 714 + 15, {}},
        {"side panel text", 500, 76 + 200, {}},
        {"scrollbar strip without a scrollbar", 608, 400, {}},
        {"top bar background", 230, 38, {}},
    };
    for (const Case& c : cases) {
        // Every case starts from the defaults. The calls are cleared and the invalidations noted
        // after the reset, so what is checked below comes from the click alone.
        resetParameters();
        handler->calls.clear();
        const int invalidations = host.invalidations;
        click(c.x, c.y);
        EXPECT_EQ(handler->calls, c.calls) << c.what;
        EXPECT_GT(host.invalidations, invalidations) << c.what;
        for (int s = 0; s < kSectionCount; ++s)
            EXPECT_FALSE(controller->sectionCollapsed[s]) << c.what;
    }
}

TEST_F(EditorInput, BypassTwiceAndItsPixels)
{
    click(557, 20);
    Canvas canvas;
    canvas.resize(kEditorWidth, ui->windowHeight, 1);
    // Painting between the two clicks must add no edit, because the list compared at the end holds
    // exactly the two toggles.
    ui->paint(canvas);
    EXPECT_EQ(test::pixelAt(canvas, 527, 20), 0xFFC4553Au);
    click(557, 20);
    Calls expected = edit(6, 1);
    for (const auto& call : edit(6, 0))
        expected.push_back(call);
    EXPECT_EQ(handler->calls, expected);
}

TEST_F(EditorInput, AFaderDragIsOneGesture)
{
    // The travel is 96 pixels long, from y 159 to 255. The press itself already sets 1.0, y 207 is
    // 48 pixels down and gives 0.5, and y 400 is held at the lower end, 0.0.
    ui->onMouseDown(49, 159, false);  // T + 83: the top of the travel
    ui->onMouseMove(300, 207);        // the middle; x does not matter
    ui->onMouseMove(49, 207);         // no change, no edit
    ui->onMouseMove(49, 400);         // below the travel
    EXPECT_EQ(handler->calls, (Calls{"begin 10", perform(10, 1.0), perform(10, 0.5), perform(10, 0.0)}));
    ui->onMouseUp(49, 400);
    EXPECT_EQ(handler->calls.back(), "end 10");
    EXPECT_EQ(ui->draggedFader, -1);
    ui->onMouseMove(49, 159);  // released: only hover
    // One begin, three performs and one end; the move after the release has added nothing.
    EXPECT_EQ(handler->calls.size(), 5u);
}

TEST_F(EditorInput, TheGestureClosesOnCaptureLossRemovalAndDestruction)
{
    // The three ways a drag can end without a normal release: a button-up at (-1, -1), loss of
    // focus, and destruction of the model. Without the closing call the host would be left with an
    // open gesture.
    const std::function<void()> endings[] = {
        [&] { ui->onMouseUp(-1, -1); },
        [&] { ui->onFocusLost(); },
        [&] { ui.reset(); },
    };
    for (const auto& end : endings) {
        // A fresh model is needed each round because the last ending destroys it. Clearing the
        // calls afterwards drops whatever replacing the old model recorded.
        ui = makeModel();
        ui->setWindowHeight(1018, false);
        handler->calls.clear();
        ui->onMouseDown(49, 200, false);
        end();
        ASSERT_FALSE(handler->calls.empty());
        EXPECT_EQ(handler->calls.front(), "begin 10");
        EXPECT_EQ(handler->calls.back(), "end 10");
        if (ui) {
            EXPECT_EQ(ui->draggedFader, -1);
        }
    }
}

TEST_F(EditorInput, PressPositionsOnTheTravel)
{
    // 10 pixels below T + 83: t = 86 / 96, 8.96 snapped to 9.0.
    click(49, 76 + 93);
    EXPECT_DOUBLE_EQ(value(10), 0.9);
    // Recovery Above is logarithmic: the middle of the travel is 2000 Hz.
    click(161, 76 + 714 + 131);
    EXPECT_DOUBLE_EQ(value(24), 0.5);
}

TEST_F(EditorInput, DoubleClickSetsTheDefault)
{
    set(24, 0.8);
    set(28, 0.3);
    // There is no release between the two double presses. Each one sends its complete edit at
    // once, so no drag is left open for the second press to disturb.
    ui->onMouseDown(161, 76 + 714 + 100, true);
    ui->onMouseDown(363, 76 + 714 + 100, true);
    EXPECT_DOUBLE_EQ(value(24), 0.25);
    EXPECT_DOUBLE_EQ(value(28), 1.0);
    EXPECT_EQ(handler->calls.front(), "begin 24");
    EXPECT_EQ(handler->calls.size(), 6u);  // two complete edits, no drag
}

TEST_F(EditorInput, TheWheelStepsFadersAndScrollsTheRest)
{
    // One notch moves this fader by 0.01 from its default of 0.5. A fraction of a notch counts as
    // a full step, and the sign gives the direction.
    ui->onMouseWheel(49, 200, 1.0f);
    EXPECT_DOUBLE_EQ(value(10), 0.51);
    ui->onMouseWheel(49, 200, 0.25f);  // a fine wheel: still one whole step
    EXPECT_DOUBLE_EQ(value(10), 0.52);
    ui->onMouseWheel(49, 279, -1.0f);  // the value box
    EXPECT_DOUBLE_EQ(value(10), 0.51);
    ui->onMouseWheel(68, 76 + 487 + 120, 1.0f);  // NR Content: whole dB
    EXPECT_DOUBLE_EQ(value(17), 0.55);

    ui->setWindowHeight(600, false);
    ui->scrollTo(100);
    ui->onMouseWheel(500, 300, 0.25f);
    // Scrolling, unlike the faders, keeps fractions: a notch is 60 pixels, so 0.25 moves 15, from
    // 100 up to 85. Turning by -2.5 moves 150 down to 235.
    EXPECT_EQ(ui->scrollOffset, 85);
    ui->onMouseWheel(500, 300, -2.5f);  // halves away from zero: 150
    EXPECT_EQ(ui->scrollOffset, 235);
    ui->onMouseWheel(500, 40, -1.0f);  // over the top bar nothing
    EXPECT_EQ(ui->scrollOffset, 235);

    ui->aboutOpen = true;
    // With the about box open the wheel must not scroll the content behind it.
    ui->onMouseWheel(500, 300, 1.0f);
    EXPECT_EQ(ui->scrollOffset, 235);
}

TEST_F(EditorInput, ScrollbarPagesAndDrags)
{
    ui->setWindowHeight(600, false);
    // Thumb: (524 * 520) / 942 = 289 pixels from y 78.
    click(608, 500);
    // The view is 600 - 76 = 524 high, so the offset can reach 942 - 524 = 418. The thumb ends at
    // 78 + 289 = 367, which makes a click at 500 a page down.
    EXPECT_EQ(ui->scrollOffset, 418);  // one page of 484, clamped
    click(608, 80);
    EXPECT_EQ(ui->scrollOffset, 0);
    // At offset 0 the thumb covers y 100, so this press grabs it and does not page. It can move
    // 520 - 289 = 231 pixels for the 418 of scrolling.
    ui->onMouseDown(608, 100, false);
    EXPECT_TRUE(ui->scrollbarDragging);
    ui->onMouseMove(608, 100 + 115);  // 115 * 418 / 231
    EXPECT_EQ(ui->scrollOffset, 208);
    ui->onMouseMove(608, 1000);
    EXPECT_EQ(ui->scrollOffset, 418);
    ui->onMouseUp(608, 1000);
    EXPECT_FALSE(ui->scrollbarDragging);
    EXPECT_TRUE(handler->calls.empty());
}

TEST_F(EditorInput, SectionHeadersCollapseAndOpen)
{
    host.workArea = 1600;
    click(584, 91);  // the chevron
    EXPECT_TRUE(controller->sectionCollapsed[0]);
    // The collapsed first section takes up 31 pixels, which puts the second header directly below
    // it. The click would miss if the layout had not moved up.
    click(300, 76 + 31 + 10);  // DECRACKLE's header right of its title
    EXPECT_TRUE(controller->sectionCollapsed[1]);
    click(300, 76 + 0 + 10);
    EXPECT_FALSE(controller->sectionCollapsed[0]);
    // Collapsing is state of the controller and not a parameter, so the host sees no edit.
    EXPECT_TRUE(handler->calls.empty());
}

TEST_F(EditorInput, ModalOrder)
{
    ui->menu.open = true;
    ui->menu.x = 290;
    ui->menu.y = 35;
    ui->menu.width = 200;
    ui->menu.height = 60;
    ui->menu.items.resize(2);
    int chosen = -1;
    ui->menu.onChoose = [&](int id) { chosen = id; };
    // The point lies outside the menu and over a fader. The press is used up by closing the menu:
    // nothing is chosen and no drag begins.
    ui->onMouseDown(49, 200, false);  // only closes the menu
    EXPECT_FALSE(ui->menu.open);
    EXPECT_EQ(chosen, -1);
    EXPECT_TRUE(handler->calls.empty());
    EXPECT_EQ(ui->draggedFader, -1);

    ui->aboutOpen = true;
    EXPECT_TRUE(ui->wantsKeyboard());
    EXPECT_FALSE(ui->onKey(1, 0));
    EXPECT_TRUE(ui->aboutOpen);
    EXPECT_TRUE(ui->onKey(2, 0));
    EXPECT_FALSE(ui->aboutOpen);
    // The same key is reported as unhandled once the box is closed, so it can pass on to others.
    EXPECT_FALSE(ui->onKey(2, 0));  // nothing takes it now
    EXPECT_FALSE(ui->wantsKeyboard());
}

TEST_F(EditorInput, AnOpenDialogOrMenuTakesHoverAndKeysFirst)
{
    // Dialog box top: min((1018 - 150) / 2, 92) = 92; button 0 spans x 393..476, y 196..221.
    ui->message.open = true;
    ui->message.buttons = {"OK"};
    std::vector<int> answers;
    ui->message.onButton = [&](int b) { answers.push_back(b); };
    ui->onMouseMove(400, 200);
    EXPECT_EQ(ui->message.hover, 0);
    EXPECT_EQ(host.cursor, kCursorHand);
    ui->onMouseMove(270, 20);  // the info button does not light up under the dialog
    EXPECT_EQ(ui->message.hover, -1);
    EXPECT_FALSE(ui->infoHover);
    EXPECT_EQ(host.cursor, kCursorArrow);
    // The wheel is over a fader here; the empty call list at the end shows that the dialog kept it
    // from changing the value.
    ui->onMouseWheel(49, 200, 1.0f);
    EXPECT_TRUE(ui->onKey(5, 0));  // consumed, nothing happens
    EXPECT_TRUE(ui->message.open);
    EXPECT_TRUE(ui->onKey(2, 0));  // Escape with one button reports 0
    EXPECT_FALSE(ui->message.open);
    EXPECT_EQ(answers, std::vector<int>{0});

    ui->menu.open = true;
    ui->menu.x = 290;
    ui->menu.y = 35;
    ui->menu.width = 200;
    // Padding of 4 at both ends, two rows of 24 and a separator of 9. Hover counts indexes in the
    // item list, separator included, so the second choice is index 2.
    ui->menu.height = 4 + 24 + 9 + 24 + 4;
    ui->menu.contentHeight = ui->menu.height;
    ui->menu.items.resize(3);
    ui->menu.items[0].id = 1;
    ui->menu.items[1].separator = true;
    ui->menu.items[2].id = 3;
    int chosen = -1;
    ui->menu.onChoose = [&](int id) { chosen = id; };
    ui->onMouseMove(300, 35 + 4 + 24 + 9 + 5);  // the second item
    EXPECT_EQ(ui->menu.hover, 2);
    ui->onMouseMove(300, 35 + 4 + 24 + 3);  // the separator keeps the hover
    EXPECT_EQ(ui->menu.hover, 2);
    ui->onMouseMove(49, 200);  // a fader under an open menu shows the arrow
    EXPECT_EQ(host.cursor, kCursorArrow);
    EXPECT_TRUE(ui->onKey(10, 0));  // Down wraps to the first item over the separator
    EXPECT_EQ(ui->menu.hover, 0);
    EXPECT_TRUE(ui->onKey(9, 0));  // Up wraps back to the last
    EXPECT_EQ(ui->menu.hover, 2);
    ui->onMouseDown(300, 35 + 4 + 24 + 3, false);  // a press on the separator keeps it open
    EXPECT_TRUE(ui->menu.open);
    // Key 1 takes the hovered row and reports its id, 3, not its index, 2. The earlier press on
    // the separator has left the hover where it was.
    EXPECT_TRUE(ui->onKey(1, 0));
    EXPECT_FALSE(ui->menu.open);
    EXPECT_EQ(chosen, 3);
    EXPECT_TRUE(handler->calls.empty());
}

TEST_F(EditorInput, CursorShapesPerArea)
{
    struct Case {
        const char* what;
        int x, y;
        int cursor;
    };
    const Case cases[] = {
        {"fader", 49, 200, kCursorResizeVertical},
        {"value box", 49, 279, kCursorIBeam},
        {"Bypass", 557, 20, kCursorHand},
        {"disabled Delete", 550, 60, kCursorHand},
        {"info", 270, 20, kCursorHand},
        {"preset box", 200, 60, kCursorHand},
        {"header", 300, 90, kCursorHand},
        {"side panel switch", 570, 190, kCursorArrow},
        {"top bar background", 600, 60, kCursorArrow},
        {"scrollbar strip", 608, 300, kCursorArrow},
    };
    for (const Case& c : cases) {
        ui->onMouseMove(c.x, c.y);
        EXPECT_EQ(host.cursor, c.cursor) << c.what;
    }
    ui->onMouseMove(270, 20);
    EXPECT_TRUE(ui->infoHover);
    ui->onMouseLeave();
    // Leaving the window clears the highlight and sets the stored mouse position to -1, so no
    // control still counts as being under the pointer.
    EXPECT_FALSE(ui->infoHover);
    EXPECT_EQ(ui->mouseX, -1);
}

} // namespace
} // namespace ktr::ui
