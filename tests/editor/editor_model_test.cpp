// The editor model headless: section layout, window heights, scrolling and
// the first-run About panel, with a real controller and a fake host.
#include "tests/editor/model_fixture.h"

#include "editor/settings_file.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace ktr::ui {
namespace {

using test::readBytes;
using test::settingsIniIn;
using test::writeBytes;

// Checks the editor model's geometry and saved state without a real window: where sections and
// scrolling put the content, which heights are requested and remembered, when the About panel
// opens and when a preset counts as modified. Tests set inputs in the controller, the fake host or
// the settings file, then drive an EditorUi and read its public fields. An accepted resize comes
// back from the fake host as setWindowHeight with true, so one toggle can run from model to host
// and into the model again. The expected sizes rest on 942 pixels of open content below a 76-pixel
// top bar.
struct EditorModel : test::ModelFixture {};

TEST_F(EditorModel, SectionLayout)
{
    auto ui = makeModel();
    // Sections touch: each top is the previous bottom plus one, as in 226 + 1 = 227. The content
    // ends two pixels past the last bottom, 940 + 2 = 942 when open and 123 + 2 = 125 when
    // collapsed.
    const int tops[] = {0, 227, 487, 714};
    const int bottoms[] = {226, 486, 713, 940};
    for (int i = 0; i < kSectionCount; ++i) {
        EXPECT_EQ(ui->sectionTop[i], tops[i]);
        EXPECT_EQ(ui->sectionBottom[i], bottoms[i]);
        EXPECT_FALSE(ui->collapsed[i]);
    }
    EXPECT_EQ(ui->contentHeight, kContentHeightAllOpen);
    const Rect header = ui->sectionHeaderRect(2);
    EXPECT_EQ(header.left, 12);
    EXPECT_EQ(header.top, 488);
    EXPECT_EQ(header.right, 140);
    EXPECT_EQ(header.bottom, 516);

    for (bool& c : controller->sectionCollapsed)
        c = true;
    // Writing the controller's flags directly bypasses toggleSection, so the layout has to be
    // rerun before positions are read.
    ui->layoutSections();
    const int collapsedTops[] = {0, 31, 62, 93};
    for (int i = 0; i < kSectionCount; ++i) {
        EXPECT_EQ(ui->sectionTop[i], collapsedTops[i]);
        EXPECT_EQ(ui->sectionBottom[i], collapsedTops[i] + 30);
        EXPECT_TRUE(ui->collapsed[i]);
    }
    EXPECT_EQ(ui->contentHeight, 125);
}

TEST_F(EditorModel, InitialHeight)
{
    struct Case {
        const char* what;
        int workArea;
        int controllerHeight;
        const char* storedHeight;
        bool allCollapsed;
        int height;
    };
    // With nothing chosen, the height is 60 % of the work area cut to a whole pixel: 768 * 0.6 =
    // 460.8 gives 460. It is held between 276 and the content plus 76, and the upper limit wins
    // when the two cross: all collapsed gives 125 + 76 = 201. A stored 150 is ignored in favour of
    // 648, not raised to 276.
    const Case cases[] = {
        {"1080-pixel work area", 1080, 0, nullptr, false, 648},
        {"768-pixel work area", 768, 0, nullptr, false, 460},
        {"tiny work area", 300, 0, nullptr, false, 276},
        {"huge work area", 4000, 0, nullptr, false, 1018},
        {"controller height", 1080, 700, nullptr, false, 700},
        {"controller height above the content", 1080, 3000, nullptr, false, 1018},
        {"stored height", 1080, 0, "750", false, 750},
        {"stored height out of range", 1080, 0, "150", false, 648},
        {"controller before the file", 1080, 700, "750", false, 700},
        {"all collapsed", 1080, 0, nullptr, true, 201},
    };
    for (const Case& c : cases) {
        host.workArea = c.workArea;
        controller->editorHeight = c.controllerHeight;
        for (bool& collapsed : controller->sectionCollapsed)
            collapsed = c.allCollapsed;
        // The cases share one settings folder, so a height stored by one would leak into the next.
        std::filesystem::remove(settingsIniIn(appData.path()));
        if (c.storedHeight != nullptr)
            storeHeight(std::stoi(c.storedHeight));
        EditorUi ui(controller.get(), &host);
        EXPECT_EQ(ui.initialHeight(), c.height) << c.what;
    }
}

TEST_F(EditorModel, CollapsingAtFullHeightShrinksTheWindowWithoutStoringIt)
{
    host.workArea = 1600;  // preferred 960
    controller->editorHeight = 0;
    auto ui = makeModel();
    ui->setWindowHeight(1018, false);
    EXPECT_EQ(ui->maxScroll(), 0);

    ui->toggleSection(0);
    EXPECT_TRUE(controller->sectionCollapsed[0]);
    // Section 0 drops from 227 pixels to 31, so the content is 942 - 196 = 746 and the window
    // asked for is 746 + 76 = 822.
    EXPECT_EQ(ui->contentHeight, 746);
    ASSERT_EQ(host.resizeRequests, std::vector<int>{822});
    // makeModel set host.ui, so the accepted request has already resized the model when
    // toggleSection returns.
    EXPECT_EQ(ui->windowHeight, 822);
    EXPECT_EQ(controller->editorHeight, 0);  // 822 is more than the content + 74
}

TEST_F(EditorModel, OpeningInAShortWindowScrollsInsteadOfResizing)
{
    host.workArea = 1600;
    host.acceptResize = false;
    auto ui = makeModel();
    ui->setWindowHeight(600, false);
    ui->toggleSection(0);  // shrinks: asks, the host refuses, the window stays
    EXPECT_EQ(host.resizeRequests, std::vector<int>{822});
    EXPECT_EQ(ui->windowHeight, 600);
    host.resizeRequests.clear();
    // 600 - 76 leaves 524 visible pixels, so the end is 746 - 524 = 222. Reopening moves the end
    // to 942 - 524 = 418 but must leave the offset at 222.
    ui->scrollTo(ui->maxScroll());
    ui->toggleSection(0);  // grows while the window is shorter than the old content + 76
    EXPECT_TRUE(host.resizeRequests.empty());
    EXPECT_EQ(ui->maxScroll(), 418);
    EXPECT_EQ(ui->scrollOffset, 222);
}

TEST_F(EditorModel, HostResizesAreStoredOnlyUpToTheContentPlus74)
{
    struct Case {
        int height;
        int stored;
        int windowHeight;
    };
    // In the 1017 and 1018 rows, a stored 0 means editorHeight kept its reset value. What is
    // stored is the raw height, so -20 goes in as -20 while the window itself is held at 1 or
    // more.
    const Case cases[] = {
        {942 + 74, 942 + 74, 1016}, {942 + 75, 0, 1017}, {942 + 76, 0, 1018}, {500, 500, 500},
        {0, 0, 1},                  {-20, -20, 1},
    };
    for (const Case& c : cases) {
        controller->editorHeight = 0;
        auto ui = makeModel();
        ui->setWindowHeight(c.height, true);
        EXPECT_EQ(controller->editorHeight, c.stored) << c.height;
        EXPECT_EQ(ui->windowHeight, c.windowHeight) << c.height;
    }
    // The height the user chose stays chosen, even above the content.
    controller->editorHeight = 1018;
    auto ui = makeModel();
    // 1018 is over the 1016 limit; the point is that such a resize must not wipe the earlier
    // choice.
    ui->setWindowHeight(1018, true);
    EXPECT_EQ(controller->editorHeight, 1018);
    // The view's own sizes are never the user's choice.
    ui->setWindowHeight(700, false);
    EXPECT_EQ(controller->editorHeight, 1018);
}

TEST_F(EditorModel, AHostResizeClosesAnOpenMenu)
{
    auto ui = makeModel();
    ui->menu.open = true;
    // The second argument tells a size set by the view (false) from one coming from the host
    // (true).
    ui->setWindowHeight(700, false);
    EXPECT_TRUE(ui->menu.open);
    ui->setWindowHeight(720, true);
    EXPECT_FALSE(ui->menu.open);
}

TEST_F(EditorModel, RequestHeight)
{
    auto ui = makeModel();
    ui->setWindowHeight(600, false);
    // Asking for the current height succeeds without reaching the host, while 50 is raised to 136
    // before it is sent.
    EXPECT_TRUE(ui->requestHeight(600));
    EXPECT_TRUE(host.resizeRequests.empty());
    EXPECT_TRUE(ui->requestHeight(50));
    EXPECT_EQ(host.resizeRequests, std::vector<int>{136});
    host.acceptResize = false;
    // The accepted request left the window at 136, so 700 is a real change and the host's refusal
    // is passed on.
    EXPECT_FALSE(ui->requestHeight(700));
}

TEST_F(EditorModel, ScrollingIsClampedAndCommitsARunningValueEntry)
{
    auto ui = makeModel();
    ui->setWindowHeight(600, false);
    ui->scrollTo(-5);
    EXPECT_EQ(ui->scrollOffset, 0);
    ui->scrollTo(1000000);
    EXPECT_EQ(ui->scrollOffset, 418);
    // Window row 76 is the first one below the top bar, so it shows the content row equal to the
    // offset.
    EXPECT_EQ(ui->toContentY(76), 418);
    EXPECT_EQ(ui->toWindowY(418), 76);

    ui->textEntry.field = kPresetNameField;  // a preset name keeps running
    // Moving from 418 to 100 here is also what makes the later scrollTo(100) a call without
    // movement.
    ui->scrollTo(100);
    EXPECT_EQ(ui->textEntry.field, kPresetNameField);
    ui->textEntry.field = 3;
    ui->scrollTo(100);  // no movement, no commit
    EXPECT_EQ(ui->textEntry.field, 3);
    ui->setWindowHeight(1018, false);  // the offset drops to 0
    EXPECT_EQ(ui->scrollOffset, 0);
    EXPECT_EQ(ui->textEntry.field, kNoTextField);
}

TEST_F(EditorModel, FirstRunOpensAboutAndRecordsTheVersionOnlyOnceShown)
{
    const auto file = settingsIniIn(appData.path());
    std::filesystem::remove(file);
    {
        // A view made only to probe: the version is not used up.
        EditorUi probe(controller.get(), &host);
        EXPECT_TRUE(probe.aboutOpen);
    }
    EXPECT_FALSE(std::filesystem::exists(file));

    auto ui = makeModel();
    EXPECT_TRUE(ui->aboutOpen);
    EXPECT_FALSE(std::filesystem::exists(file));
    ui->onWindowShown();
    EXPECT_EQ(readBytes(file), "[Info]\r\nShownVersion=1.9.7\r\n");
    ui->onWindowShown();
    EXPECT_EQ(readBytes(file), "[Info]\r\nShownVersion=1.9.7\r\n");

    EditorUi second(controller.get(), &host);
    EXPECT_FALSE(second.aboutOpen);
}

TEST_F(EditorModel, AnOlderShownVersionOpensAboutAndKeepsTheOtherKeys)
{
    const auto file = settingsIniIn(appData.path());
    writeBytes(file, "[Window]\r\nHeight=700\r\n[Info]\r\nShownVersion=1.9.6\r\n");
    auto ui = makeModel();
    EXPECT_TRUE(ui->aboutOpen);
    ui->onWindowShown();
    EXPECT_EQ(readBytes(file), "[Window]\r\nHeight=700\r\n[Info]\r\nShownVersion=1.9.7\r\n");
}

} // namespace
} // namespace ktr::ui

namespace ktr::ui {
namespace {

TEST_F(EditorModel, PresetStateForTheTopBar)
{
    auto ui = makeModel();
    EXPECT_EQ(ui->currentPresetNameUtf8(), "");
    controller->currentPresetName = u"Shellac \u00c5 78";
    // U+00C5 becomes the bytes C3 85. The space after \x85 ends the escape, which would otherwise
    // swallow the digits 78.
    EXPECT_EQ(ui->currentPresetNameUtf8(), "Shellac \xC3\x85 78");

    struct Case {
        const char* what;
        bool valid;
        int changedId;
        double by;
        bool modified;
    };
    // Differences up to about 1e-7 count as equal. Parameters 6, 5 and 1 are left out of the
    // comparison however far they move.
    const Case cases[] = {
        {"no snapshot", false, 10, 0.3, false},
        {"unchanged", true, -1, 0, false},
        {"within 1e-7", true, 10, 0.5e-7, false},
        {"changed", true, 10, 2e-7, true},
        {"Bypass is not part of a preset", true, 6, 1, false},
        {"Invert Output neither", true, 5, 1, false},
        {"Click Type neither", true, 1, 0.5, false},
    };
    for (const Case& c : cases) {
        // Refilling the snapshot undoes the previous case. The change is then made to the
        // snapshot, so the parameters keep their values.
        for (int id = 0; id < kParamCount; ++id)
            controller->presetSnapshot[id] = controller->getParamNormalized(static_cast<Steinberg::Vst::ParamID>(id));
        controller->presetSnapshotValid = c.valid;
        if (c.changedId >= 0)
            controller->presetSnapshot[c.changedId] -= c.by;
        EXPECT_EQ(ui->isPresetModified(), c.modified) << c.what;
    }
}

} // namespace
} // namespace ktr::ui
