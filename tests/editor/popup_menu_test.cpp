// Popup menus, the message dialog and the window-size menu through the model:
// geometry from the layout rules, keys and presses, closing order, and what
// a chosen height stores and requests.
#include "tests/editor/model_fixture.h"

#include "editor/canvas/canvas.h"
#include "editor/settings_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace ktr::ui {
namespace {

// Drives menus and the message dialog through the model's own entry points for keys, mouse and
// wheel, then checks the menu or message record and what reached the host. Menus opened with
// open() append the chosen id to a list, so an empty list means that nothing was picked. The
// dialog and window-size fixtures build on this one and inherit its 600-pixel window, on which
// most coordinates rest. An open dialog takes input before an open menu, and either takes it
// before the window below.
struct PopupMenus : test::ModelFixture {
    std::unique_ptr<EditorUi> ui;
    std::vector<int> chosen;

    void SetUp() override
    {
        test::ModelFixture::SetUp();
        ui = makeModel();
        ui->setWindowHeight(600, false);
    }
    // Ids start at 1 while indices start at 0, so mixing up the two shows: choosing the first row
    // reports 1.
    static std::vector<MenuItem> rows(int count)
    {
        std::vector<MenuItem> items(count);
        for (int i = 0; i < count; ++i) {
            items[i].label = "Row " + std::to_string(i);
            items[i].id = i + 1;
        }
        return items;
    }
    void open(std::vector<MenuItem> items, int x = 100, int y = 100, int minWidth = 0)
    {
        ui->openMenu(x, y, minWidth, std::move(items), [this](int id) { chosen.push_back(id); });
    }
};

TEST_F(PopupMenus, Geometry)
{
    struct Case {
        const char* what;
        int windowHeight, x, y, minWidth, items;
        int wantX, wantY, wantWidth, wantHeight;
    };
    // Content 8 + 24 per row; height min(max(72, H - 4 - y), content), moved up
    // to end 2 pixels above the bottom but never above y 2, at most H - 4.
    const Case cases[] = {
        {"pushed left to stay inside", 600, 600, 100, 200, 3, 410, 100, 200, 80},
        {"never left of x 4", 600, -50, 100, 200, 3, 4, 100, 200, 80},
        {"near the bottom moves up", 200, 100, 180, 100, 5, 100, 126, 100, 72},
        {"content shorter than 72", 200, 100, 180, 100, 1, 100, 166, 100, 32},
        {"never above y 2", 60, 100, 50, 100, 5, 100, 2, 100, 56},
        {"long list scrolls in the rest", 600, 62, 73, 276, 900, 62, 73, 276, 523},
    };
    // Near the bottom, 5 rows need 8 + 120 = 128 pixels, but below y 180 there are only 200 - 4 -
    // 180 = 16. The minimum of 72 applies, and y becomes 200 - 2 - 72 = 126. At H 60 the height is
    // cut to 56, which puts y at 2. On the right the box may reach x 610, so a width of 200 moves
    // x from 600 to 410.
    for (const Case& c : cases) {
        ui->setWindowHeight(c.windowHeight, false);
        open(rows(c.items), c.x, c.y, c.minWidth);
        EXPECT_EQ(ui->menu.x, c.wantX) << c.what;
        EXPECT_EQ(ui->menu.y, c.wantY) << c.what;
        EXPECT_EQ(ui->menu.width, c.wantWidth) << c.what;
        EXPECT_EQ(ui->menu.height, c.wantHeight) << c.what;
        EXPECT_EQ(ui->menu.contentHeight, 8 + 24 * c.items) << c.what;
    }
}

TEST_F(PopupMenus, WidthFromTheWidestRowAndSeparatorsInTheContent)
{
    std::vector<MenuItem> items = rows(2);
    items[1].rightText = "1018 px";
    // The insertion moves the row with the right-hand text to index 2, which is the row measured
    // below.
    items.insert(items.begin() + 1, MenuItem{});
    items[1].separator = true;
    items[1].label = std::string(400, 'W'); // a separator's label is not measured
    const float w = Canvas::labelWidth(items[2].label, kFontSansMedium, 13) +
                    Canvas::labelWidth("1018 px", kFontSansMedium, 12) + 24;
    open(items);
    // The sum of both texts and 24 is rounded up once. Rounding each text by itself could give a
    // pixel more.
    EXPECT_EQ(ui->menu.width, static_cast<int>(std::ceil(w)) + 46);
    EXPECT_EQ(ui->menu.contentHeight, 8 + 24 * 2 + 9);

    items = rows(1);
    // Far wider than the window: the width stops at 606, so that a box at x 4 ends at 610, four
    // pixels short of the right edge.
    items[0].label = std::string(200, 'W');
    open(items, 0, 100);
    EXPECT_EQ(ui->menu.width, 606);
    EXPECT_EQ(ui->menu.x, 4);
}

TEST_F(PopupMenus, OpeningReplacesTheWholeRecordAndTakesTheKeyboard)
{
    open(rows(3));
    // Stale values that the next open has to wipe. Hover 2 would even lie past the end of the
    // two-row menu.
    ui->menu.hover = 2;
    ui->menu.scroll = 10;
    open(rows(2));
    EXPECT_TRUE(ui->menu.open);
    EXPECT_EQ(ui->menu.hover, -1);
    EXPECT_EQ(ui->menu.scroll, 0);
    EXPECT_EQ(ui->menu.items.size(), 2u);
    // An ASSERT, because back() on an empty vector is undefined.
    ASSERT_FALSE(host.focusRequests.empty());
    EXPECT_TRUE(host.focusRequests.back());
    EXPECT_TRUE(ui->wantsKeyboard());
}

TEST_F(PopupMenus, KeysWrapOnceAroundTheSelectableRows)
{
    std::vector<MenuItem> items = rows(4);
    items[0].separator = true;
    items[3].enabled = false;
    open(items);
    EXPECT_TRUE(ui->onKey(9, 0)); // Up from no hover: the last selectable row
    EXPECT_EQ(ui->menu.hover, 2);
    // Down from row 2 passes the disabled row 3, wraps, passes the separator in row 0 and lands on
    // row 1.
    EXPECT_TRUE(ui->onKey(10, 0));
    EXPECT_EQ(ui->menu.hover, 1);
    EXPECT_TRUE(ui->onKey(10, 0));
    EXPECT_EQ(ui->menu.hover, 2);
    EXPECT_TRUE(ui->onKey(5, 0)); // other keys are consumed
    EXPECT_TRUE(ui->onKey(12, 2));

    items = rows(3);
    items[0].enabled = false;
    items[2].separator = true;
    open(items);
    ui->onKey(10, 0);
    EXPECT_EQ(ui->menu.hover, 1);
    ui->onKey(10, 0); // the only selectable row stays
    EXPECT_EQ(ui->menu.hover, 1);

    items = rows(2);
    items[0].enabled = items[1].enabled = false;
    open(items);
    // With no row to stop at, the search has to give up after one lap and leave the hover at -1.
    ui->onKey(10, 0);
    EXPECT_EQ(ui->menu.hover, -1);
    ui->onKey(1, 0); // Return without a selectable hover chooses nothing
    EXPECT_TRUE(ui->menu.open);
    // Escape closes the menu without running the callback, so the list of choices stays empty.
    ui->onKey(2, 0);
    EXPECT_FALSE(ui->menu.open);
    EXPECT_TRUE(chosen.empty());
}

TEST_F(PopupMenus, PressesAndHover)
{
    std::vector<MenuItem> items = rows(3);
    items[1].separator = true;
    // This row carries id 1, like the first one. If a press on it were accepted, the closed menu
    // would give it away, not the id.
    items.push_back(rows(1)[0]);
    items[3].enabled = false;
    open(items, 100, 100, 200);
    // Rows: item 104..127, separator 128..136, item 137..160, disabled 161..184.
    ui->onMouseMove(150, 140);
    EXPECT_EQ(ui->menu.hover, 2);
    ui->onMouseMove(150, 170); // a disabled row keeps the hover
    EXPECT_EQ(ui->menu.hover, 2);
    // -1 stands for a place inside the box without an item, such as a separator or the margin, and
    // -2 for a place outside. A press needs the difference: the first leaves the menu open, the
    // second closes it.
    EXPECT_EQ(ui->menuItemAt(150, 130), -1);
    EXPECT_EQ(ui->menuItemAt(150, 101), -1); // the top margin
    EXPECT_EQ(ui->menuItemAt(99, 110), -2);
    ui->onMouseDown(150, 130, false); // separator
    ui->onMouseDown(150, 170, false); // disabled
    EXPECT_TRUE(ui->menu.open);
    ui->onMouseDown(150, 110, false);
    EXPECT_FALSE(ui->menu.open);
    EXPECT_EQ(chosen, std::vector<int>{1});

    open(rows(2));
    // The info button lies at this point, so aboutOpen staying false shows that the closing press
    // is not passed on to the window.
    ui->onMouseDown(20, 20, false); // outside: closes, chooses nothing, presses nothing
    EXPECT_FALSE(ui->menu.open);
    EXPECT_EQ(chosen, std::vector<int>{1});
    EXPECT_FALSE(ui->aboutOpen);
    EXPECT_TRUE(handler->calls.empty());
}

TEST_F(PopupMenus, ACallbackRunsAfterTheCloseAndMayOpenTheNextOverlay)
{
    // The checks run at the moment of the callback. If the close came after it, the menu opened in
    // here would be shut at once.
    ui->openMenu(100, 100, 0, rows(2), [this](int) {
        EXPECT_FALSE(ui->menu.open);
        EXPECT_FALSE(host.focusRequests.back()); // the focus was given back first
        ui->openMenu(300, 200, 0, rows(1), nullptr);
    });
    ui->onMouseDown(110, 110, false);
    EXPECT_TRUE(ui->menu.open);
    EXPECT_EQ(ui->menu.x, 300);
    EXPECT_TRUE(ui->wantsKeyboard());

    ui->openMenu(100, 100, 0, rows(2), [this](int) { ui->showMessage("Next", {"OK"}, 0, nullptr); });
    // Down without a hover goes to the first selectable row, and Return then chooses it.
    ui->onKey(10, 0);
    ui->onKey(1, 0);
    EXPECT_FALSE(ui->menu.open);
    EXPECT_TRUE(ui->message.open);
}

TEST_F(PopupMenus, TheWheelScrolls48PixelsPerCallWithinTheContent)
{
    open(rows(900), 62, 73, 276);
    // The content is 8 + 24 * 900 = 21608 pixels and the box 523, which leaves a limit of 21085.
    const int limit = ui->menu.contentHeight - ui->menu.height;
    ui->onMouseWheel(10, 10, -3.0f); // anywhere, whatever the notches
    EXPECT_EQ(ui->menu.scroll, 48);
    // The notch value gives only the direction, and 0 counts as down, so 48 becomes 96.
    ui->onMouseWheel(300, 300, 0.0f);
    EXPECT_EQ(ui->menu.scroll, 96);
    // Two steps bring 96 back to 0; the third has to stay there.
    ui->onMouseWheel(300, 300, 0.5f);
    ui->onMouseWheel(300, 300, 0.5f);
    ui->onMouseWheel(300, 300, 1.0f);
    EXPECT_EQ(ui->menu.scroll, 0);
    // 1000 steps would be 48000 pixels, well past the limit.
    for (int i = 0; i < 1000; ++i)
        ui->onMouseWheel(300, 300, -1.0f);
    EXPECT_EQ(ui->menu.scroll, limit);
    // The panel below the menu must not scroll along.
    EXPECT_EQ(ui->scrollOffset, 0);
    // The last row sits at the bottom: rows start 4 pixels into the box.
    EXPECT_EQ(ui->menuItemAt(100, ui->menu.y + ui->menu.height - 5), 899);
}

TEST_F(PopupMenus, AHostResizeClosesTheMenu)
{
    open(rows(2));
    // The second argument marks the change as coming from the host. The open box was sized and
    // placed for the old height.
    ui->setWindowHeight(500, true);
    EXPECT_FALSE(ui->menu.open);
}

struct MessageDialogs : PopupMenus {
    std::vector<int> answers;
    void show(std::vector<std::string> buttons, int defaultButton)
    {
        ui->showMessage("Text", std::move(buttons), defaultButton, [this](int b) { answers.push_back(b); });
    }
};

TEST_F(MessageDialogs, ReturnEscapeAndPresses)
{
    struct Case {
        std::vector<std::string> buttons;
        int defaultButton, key, answer;
    };
    const Case cases[] = {
        {{"Replace", "Cancel"}, 1, 2, -1}, {{"OK"}, 0, 2, 0},          {{}, 0, 2, 0},
        {{"Replace", "Cancel"}, 1, 1, 1},  {{"Delete", "Cancel"}, 0, 1, 0},
    };
    // Return answers with the default button. Escape answers -1 when there are two buttons but 0
    // when there is one or none, so a plain notice ends the same way with either key.
    for (const Case& c : cases) {
        answers.clear();
        show(c.buttons, c.defaultButton);
        EXPECT_TRUE(ui->onKey(5, 0)); // consumed, nothing happens
        EXPECT_TRUE(ui->message.open);
        EXPECT_TRUE(ui->onKey(c.key, 0));
        EXPECT_FALSE(ui->message.open);
        EXPECT_EQ(answers, std::vector<int>{c.answer});
    }

    // H 600: t = 92, buttons on y 196..221; button 0 x 393..476, button 1 301..384.
    answers.clear();
    show({"Replace", "Cancel"}, 1);
    // Buttons are 84 pixels wide with 8 between them, here x 385 to 392. A press there is consumed
    // without an answer.
    ui->onMouseDown(390, 200, false); // between the buttons
    ui->onMouseDown(20, 20, false);   // the info button under the dialog
    ui->onMouseWheel(300, 300, 1.0f);
    EXPECT_TRUE(ui->message.open);
    EXPECT_FALSE(ui->aboutOpen);
    // The next four checks pin the edges: 221 and 476 are the last pixels inside, 222 and 477 the
    // first outside.
    EXPECT_EQ(ui->messageButtonAt(301, 221), 1);
    EXPECT_EQ(ui->messageButtonAt(301, 222), -1);
    EXPECT_EQ(ui->messageButtonAt(476, 196), 0);
    EXPECT_EQ(ui->messageButtonAt(477, 196), -1);
    ui->onMouseDown(320, 210, false);
    EXPECT_FALSE(ui->message.open);
    EXPECT_EQ(answers, std::vector<int>{1});
    // With no overlay left, the keyboard goes back to the host.
    EXPECT_FALSE(host.focusRequests.back());

    // Without a callback it just closes; with one it runs after the close.
    ui->showMessage("Text", {"OK"}, 0, nullptr);
    ui->onKey(1, 0);
    EXPECT_FALSE(ui->message.open);
    ui->showMessage("Text", {"OK"}, 0, [this](int) {
        EXPECT_FALSE(ui->message.open);
        // The second dialog survives only because the first is closed before its callback runs.
        ui->showMessage("Second", {"OK"}, 0, nullptr);
    });
    ui->onKey(1, 0);
    EXPECT_TRUE(ui->message.open);
    EXPECT_EQ(ui->message.text, "Second");
}

TEST_F(MessageDialogs, TheDialogTakesInputBeforeAnOpenMenu)
{
    open(rows(2));
    show({"OK"}, 0);
    // If the menu received this key, its hover would move to row 0.
    ui->onKey(10, 0);
    EXPECT_EQ(ui->menu.hover, -1);
    ui->onKey(1, 0);
    EXPECT_TRUE(ui->menu.open);
    EXPECT_FALSE(ui->message.open);
    EXPECT_TRUE(host.focusRequests.back()); // the menu still wants the keys
}

struct WindowSizeMenu : PopupMenus {
    std::string right(int row) const { return ui->menu.items[row].rightText; }
    std::vector<bool> checks() const
    {
        std::vector<bool> c;
        for (const MenuItem& item : ui->menu.items)
            c.push_back(item.checked);
        return c;
    }
};

TEST_F(WindowSizeMenu, RowsAndTheCheckedHeight)
{
    // Fit to screen is the work area less 200, so 768 gives 568.
    host.workArea = 768;
    struct Case {
        int reference;
        std::vector<bool> checked;
    };
    const Case cases[] = {
        {601, {false, true, false, false, false}},
        {599, {false, true, false, false, false}},
        {602, {false, false, false, false, false}},
        {500, {false, false, false, false, false}},
        {568, {false, false, false, false, true}},
        {1017, {false, false, false, true, false}},
    };
    // The check mark follows the stored editorHeight, not the window, which stays at 600 here. One
    // pixel of difference is accepted: 599 and 601 mark the second row, 602 marks none.
    for (const Case& c : cases) {
        controller->editorHeight = c.reference;
        ui->showWindowSizeMenu();
        ASSERT_EQ(ui->menu.items.size(), 5u);
        EXPECT_EQ(checks(), c.checked) << c.reference;
    }
    EXPECT_EQ(ui->menu.items[0].label, "Small");
    EXPECT_EQ(ui->menu.items[3].label, "Full (all sections open)");
    EXPECT_EQ(ui->menu.items[4].label, "Fit to screen");
    EXPECT_EQ(right(0), "480 px");
    EXPECT_EQ(right(4), "568 px");
    EXPECT_EQ(ui->menu.x, 290);
    EXPECT_EQ(ui->menu.y, 35);

    // 300 - 200 would be 100, which is raised to the minimum.
    host.workArea = 300; // fit to screen never below 226
    ui->showWindowSizeMenu();
    EXPECT_EQ(right(4), "226 px");
}

TEST_F(WindowSizeMenu, AChoiceStoresTheHeightAndRequestsWhatTheContentAllows)
{
    // Collapsed sections make the content shorter than the full height, so the stored and the
    // requested height come out different.
    controller->sectionCollapsed[1] = true;
    controller->sectionCollapsed[2] = true;
    // Brings contentHeight up to date with the flags set by hand; the expected request is computed
    // from it.
    ui->layoutSections();
    ui->showWindowSizeMenu();
    // The first Up goes from no hover to the last row, the second to the one above it.
    ui->onKey(9, 0);
    ui->onKey(9, 0); // "Full (all sections open)"
    ui->onKey(1, 0);
    EXPECT_EQ(controller->editorHeight, 1018);
    EXPECT_EQ(readStoredHeight(), 1018);
    EXPECT_EQ(host.resizeRequests, std::vector<int>{ui->contentHeight + 76});
    EXPECT_EQ(ui->windowHeight, ui->contentHeight + 76);

    // The height the window already has requests nothing and says nothing.
    host.resizeRequests.clear();
    // Ids are the row index plus 1, so 4 is the full height once more, while 0 and 6 lie outside 1
    // to 5 and are ignored.
    ui->onWindowSizeChosen(4);
    ui->onWindowSizeChosen(0);
    ui->onWindowSizeChosen(6);
    EXPECT_TRUE(host.resizeRequests.empty());
    EXPECT_FALSE(ui->message.open);
}

TEST_F(WindowSizeMenu, SmallWritesTheSettingsFileAndARefusalIsExplained)
{
    // The refusal affects only the open window: the chosen height still reaches the settings file
    // and the controller.
    host.acceptResize = false;
    ui->onWindowSizeChosen(1);
    // Comparing the whole file pins the CRLF line ends and shows that the [Info] section stands
    // beside the new one.
    EXPECT_EQ(test::readBytes(test::settingsIniIn(appData.path())),
              "[Info]\r\nShownVersion=1.9.7\r\n\r\n[Window]\r\nHeight=480\r\n");
    EXPECT_EQ(controller->editorHeight, 480);
    EXPECT_EQ(host.resizeRequests, std::vector<int>{480});
    ASSERT_TRUE(ui->message.open);
    EXPECT_EQ(ui->message.text, "This host does not let plug-ins change their window size while it is open. The new "
                                "height is stored and applies the next time the plug-in window is opened.");
    EXPECT_EQ(ui->message.buttons, std::vector<std::string>{"OK"});
    // A refused request must leave the model at the height the window really has.
    EXPECT_EQ(ui->windowHeight, 600);
}

} // namespace
} // namespace ktr::ui
