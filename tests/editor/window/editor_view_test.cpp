// The editor view as the host sees it, with headless windows in place of the
// native ones.
#include "editor/editor_hooks.h"
#include "editor/editor_view.h"
#include "editor/host_key_codes.h"
#include "editor/host_key_translation.h"
#include "plugin/controller.h"
#include "tests/editor/model_fixture.h"
#include "tests/editor/temp_settings.h"
#include "tests/plugin/recording_handler.h"
#include "tests/editor/window/headless_window.h"
#include "tests/editor/window/recording_frame.h"

#include <gtest/gtest.h>

#include <string>

namespace ktr {
namespace {

using namespace Steinberg;
using namespace ktr::test;
namespace keys = hostkeys;

// Members are built top to bottom and destroyed in reverse, so the folder exists before its path
// goes into APPDATA, and the controller and handler go before the variable and the folder do. A
// controller reference still held by a view outlives this order, so tests drop their views in the
// test body.
struct EditorViewTest : ::testing::Test {
    TempFolder appData; // each test keeps its settings in a folder of its own
    ScopedEnvironment appDataVariable{"APPDATA", &appData.path()};
    IPtr<Controller> controller = owned(new Controller());
    IPtr<RecordingHandler> handler = owned(new RecordingHandler());
    char parentWindow = 0; // any non-null parent handle

    // The hooks and the window factory must be in place before a test makes or attaches a view.
    // The settings file is written after initialize but before the first makeView; without it
    // KeysStayWithTheHostWhileNothingIsTyped would start with a panel that wants the keyboard.
    void SetUp() override
    {
        installEditor();
        installHeadlessWindows();
        ASSERT_EQ(controller->initialize(nullptr), kResultOk);
        controller->setComponentHandler(handler);
        // This version's About panel counts as seen: it would take the keys.
        std::filesystem::create_directories(settingsIniIn(appData.path()).parent_path());
        writeBytes(settingsIniIn(appData.path()), "[Info]\r\nShownVersion=1.9.7\r\n");
    }
    // The hooks and the window factory are process-wide, so both are reset or they would leak into
    // later tests. The null check serves the test that gives up the controller itself. The handler
    // is detached before terminate.
    void TearDown() override
    {
        removeHeadlessWindows();
        Controller::setEditorHooks({});
        if (controller) {
            controller->setComponentHandler(nullptr);
            controller->terminate();
        }
    }

    // Adopts the reference that createView hands out without adding another, so setting the
    // returned pointer to null destroys the view. The cast holds because the editor hook installed
    // in SetUp builds EditorView objects.
    IPtr<EditorView> makeView()
    {
        IPlugView* view = controller->createView("editor");
        EXPECT_NE(view, nullptr);
        return owned(static_cast<EditorView*>(view));
    }

    // Finds the window through the list of live ones, by the view it was built for, and gives null
    // when the view has none. The pointer doesn't own the window: it dangles after removed() or
    // another attached().
    static HeadlessWindow* windowOf(EditorView* view)
    {
        for (HeadlessWindow* w : HeadlessWindow::live)
            if (w->view == view) return w;
        return nullptr;
    }
};

TEST_F(EditorViewTest, AnswersOnlyTheHwndPlatform)
{
    IPtr<EditorView> view = makeView();
    // The match is exact: another letter case, a longer string that starts with HWND, and null are
    // all refused.
    struct Case {
        const char* type;
        tresult expected;
    } cases[] = {{"HWND", kResultTrue},
                 {"hwnd", kResultFalse},
                 {"HWNDX", kResultFalse},
                 {"X11EmbedWindowID", kResultFalse},
                 {nullptr, kResultFalse}};
    for (const Case& c : cases)
        EXPECT_EQ(view->isPlatformTypeSupported(c.type), c.expected) << (c.type ? c.type : "null");
    EXPECT_EQ(view->canResize(), kResultTrue);
}

TEST_F(EditorViewTest, SizeConstraintKeepsTheWidthAndClampsTheHeight)
{
    IPtr<EditorView> view = makeView();
    // The rectangle is corrected in place with left and top as anchors: right becomes left + 614,
    // and the height is kept between 136 and 1018. In the first case 10 + 614 gives 624, and the
    // height of 1980 is cut to 1018, so bottom is 20 + 1018 = 1038. The third case already has a
    // height of 600, so only its right edge moves, to 619.
    struct Case {
        ViewRect in, out;
    } cases[] = {
        {{10, 20, 100, 2000}, {10, 20, 624, 1038}},
        {{0, 0, 614, 50}, {0, 0, 614, 136}},
        {{5, 5, 900, 605}, {5, 5, 619, 605}},
        {{0, 100, 10, 0}, {0, 100, 614, 236}}, // upside down: the smallest height
    };
    for (Case& c : cases) {
        EXPECT_EQ(view->checkSizeConstraint(&c.in), kResultOk);
        EXPECT_EQ(c.in.left, c.out.left);
        EXPECT_EQ(c.in.top, c.out.top);
        EXPECT_EQ(c.in.right, c.out.right);
        EXPECT_EQ(c.in.bottom, c.out.bottom);
    }
    EXPECT_EQ(view->checkSizeConstraint(nullptr), kResultFalse);
}

TEST_F(EditorViewTest, StartsAtTheModelsHeightAndFollowsOnSize)
{
    // Before attaching there is no window to measure, so the size has to come from the model. A
    // null rectangle is answered with kInvalidArgument here, while checkSizeConstraint answers it
    // with kResultFalse.
    IPtr<EditorView> view = makeView();
    ViewRect r;
    ASSERT_EQ(view->getSize(&r), kResultTrue);
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(r.getWidth(), 614);
    EXPECT_EQ(r.getHeight(), view->ui->windowHeight);
    EXPECT_EQ(view->getSize(nullptr), kInvalidArgument);

    ASSERT_EQ(view->attached(&parentWindow, "HWND"), kResultOk);
    HeadlessWindow* window = windowOf(view.get());
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->parent, &parentWindow);
    EXPECT_EQ(window->width, 614);
    EXPECT_EQ(window->height, r.getHeight());
    // One onSize call must reach both the native window and the model. If only one followed, the
    // picture and the layout would disagree about the height.
    ViewRect size(0, 0, 614, 700);
    EXPECT_EQ(view->onSize(&size), kResultTrue);
    EXPECT_EQ(window->height, 700);
    EXPECT_EQ(view->ui->windowHeight, 700);
    EXPECT_EQ(view->removed(), kResultOk);
}

TEST_F(EditorViewTest, RequestResizeSucceedsOnlyWhenTheHostGivesThatHeight)
{
    IPtr<EditorView> view = makeView();
    const int current = view->getRect().getHeight();
    // A request for the height the view already has succeeds at once and never reaches a frame. A
    // different height needs a host to grant it, so without a frame it fails.
    EXPECT_TRUE(view->requestResize(current)); // no frame needed
    EXPECT_FALSE(view->requestResize(current + 50));

    IPtr<RecordingFrame> frame = owned(new RecordingFrame());
    view->setFrame(frame);
    EXPECT_TRUE(view->requestResize(current));
    EXPECT_EQ(frame->resizeCalls, 0);

    // The result depends on the height the view ends up with, not on the frame's return code
    // alone. With kOtherHeight the frame answers kResultOk but calls onSize with 710 + 10 = 720,
    // so the request fails although the view did change. Each height here must differ from the
    // current one, or the frame would not be asked and the count of 3 below would be wrong.
    struct Case {
        RecordingFrame::Answer answer;
        int height;
        bool expected;
    } cases[] = {{RecordingFrame::Answer::kRefuse, 700, false},
                 {RecordingFrame::Answer::kOtherHeight, 710, false},
                 {RecordingFrame::Answer::kResize, 500, true}};
    for (const Case& c : cases) {
        frame->answer = c.answer;
        EXPECT_EQ(view->requestResize(c.height), c.expected);
    }
    EXPECT_EQ(frame->resizeCalls, 3);
    EXPECT_EQ(view->getRect().getHeight(), 500);
    EXPECT_EQ(view->getRect().getWidth(), 614);
    view->setFrame(nullptr);
}

TEST_F(EditorViewTest, HoldsTheFrameUntilAnotherIsSet)
{
    IPtr<EditorView> view = makeView();
    auto* frame = new RecordingFrame();
    view->setFrame(frame);
    // A new frame starts with one reference, and setFrame adds the view's own, which makes 2.
    // After the release below, the view's reference alone keeps the frame alive.
    EXPECT_EQ(frame->getRefCount(), 2);
    frame->release(); // the host lets go of its own reference
    EXPECT_EQ(view->frame(), frame);
    frame->answer = RecordingFrame::Answer::kResize;
    EXPECT_TRUE(view->requestResize(400)); // still alive
    IPtr<RecordingFrame> second = owned(new RecordingFrame());
    view->setFrame(second); // releases the first one for good (ASan sees a leak or a double free)
    // One reference belongs to the local pointer and one to the view. Destroying the view must
    // bring the count back to exactly 1: a count of 2 would be a leak, and 0 would free the frame
    // under the local pointer.
    EXPECT_EQ(second->getRefCount(), 2);
    view = nullptr; // the view's destructor lets go of the second
    EXPECT_EQ(second->getRefCount(), 1);
}

TEST_F(EditorViewTest, EveryAttachMakesOneFreshWindowAndRemovalDestroysIt)
{
    IPtr<EditorView> view = makeView();
    // A wrong type or a missing parent still gets kResultOk from attached; the only sign is that
    // no window exists. The type is stored even then, with null kept as an empty string, and
    // removed() must also succeed when there is no window to destroy.
    struct Case {
        void* parent;
        const char* type;
        bool window;
    } cases[] = {{&parentWindow, "HWND", true},
                 {&parentWindow, "X11EmbedWindowID", false},
                 {nullptr, "HWND", false},
                 {&parentWindow, nullptr, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(view->attached(c.parent, c.type), kResultOk);
        EXPECT_EQ(view->platformType, c.type ? c.type : "");
        EXPECT_EQ(HeadlessWindow::live.size(), c.window ? 1u : 0u) << (c.type ? c.type : "null");
        EXPECT_EQ(view->window != nullptr, c.window);
        EXPECT_EQ(view->removed(), kResultOk);
        EXPECT_TRUE(HeadlessWindow::live.empty());
        EXPECT_EQ(view->window, nullptr);
    }
    // Without removal in between the old window goes before the new one comes.
    view->attached(&parentWindow, "HWND");
    PlatformWindow* first = view->window.get();
    view->attached(&parentWindow, "HWND");
    // A count of 1 shows that the second attach destroyed the earlier window; the list would hold
    // 2 if it had been kept.
    EXPECT_EQ(HeadlessWindow::live.size(), 1u);
    (void)first;
    // Requests without a window are ignored; with one they reach it.
    HeadlessWindow* window = windowOf(view.get());
    window->clipboard = "12.5";
    view->setCursor(2);
    // The headless window sets its flag only for true, so a false request must leave it unset. The
    // true request that follows proves that the call gets through to the window at all.
    view->setFocus(false);
    EXPECT_FALSE(window->focused);
    view->setFocus(true);
    view->invalidate();
    EXPECT_EQ(window->cursor, 2);
    EXPECT_TRUE(window->focused);
    EXPECT_EQ(window->invalidations, 1);
    EXPECT_EQ(view->clipboardText(), "12.5");
    // From here on the local window pointer is dangling, so the checks go through the view alone,
    // which must cope with having no window and answer the clipboard request with empty text.
    view->removed();
    view->setCursor(1);
    view->invalidate();
    EXPECT_EQ(view->clipboardText(), "");
}

#ifndef _WIN32
TEST_F(EditorViewTest, WithoutANativeWindowSystemTheViewStaysWindowless)
{
    // Undoes what SetUp installed, so the view meets the platform's real factory, which has no
    // window to offer here. The work area then falls back to a fixed 768. TearDown removes the
    // factory a second time, which merely sets the same null again.
    removeHeadlessWindows();
    IPtr<EditorView> view = makeView();
    EXPECT_EQ(view->attached(&parentWindow, "HWND"), kResultOk);
    EXPECT_EQ(view->window, nullptr);
    EXPECT_EQ(view->workAreaHeight(), 768);
    view->invalidate();
    EXPECT_EQ(view->removed(), kResultOk);
}
#endif

// A value set by the host must cause exactly one repaint request. A value set through
// setParamFromUi causes none, because the editor that made the change takes care of its own
// drawing. The count is compared with a starting value, since attaching may already have asked for
// repaints.
TEST_F(EditorViewTest, HostParameterChangesRepaintTheOpenEditor)
{
    IPtr<EditorView> view = makeView();
    view->attached(&parentWindow, "HWND");
    HeadlessWindow* window = windowOf(view.get());
    const int before = window->invalidations;
    controller->setParamNormalized(3, 0.75);
    EXPECT_EQ(window->invalidations, before + 1);
    controller->setParamFromUi(static_cast<ParamId>(4), 0.5); // the editor's own change: no request back
    EXPECT_EQ(window->invalidations, before + 1);
    view->removed();
}

TEST_F(EditorViewTest, OpenEditorFollowsTheLastViewMade)
{
    IPtr<EditorView> first = makeView();
    EXPECT_EQ(controller->openEditor, first.get());
    IPtr<EditorView> second = makeView();
    EXPECT_EQ(controller->openEditor, second.get());
    // A dying view may clear openEditor only if it is the one registered there. Dropping the first
    // view must therefore leave the second in place, or host changes would no longer reach the
    // visible editor.
    first = nullptr;
    EXPECT_EQ(controller->openEditor, second.get());
    second = nullptr;
    EXPECT_EQ(controller->openEditor, nullptr);
    // The view name is compared with its letter case, so "Editor" gives no view, and neither does
    // null.
    EXPECT_EQ(controller->createView("Editor"), nullptr);
    EXPECT_EQ(controller->createView(nullptr), nullptr);
}

TEST_F(EditorViewTest, AViewOutlivesAControllerTheHostReleasedFirst)
{
    IPtr<EditorView> view = makeView();
    view->attached(&parentWindow, "HWND");
    controller->terminate();
    // Clearing the fixture's pointer also makes TearDown skip its controller calls, as terminate
    // has already run. The parameter change below shows that a terminated controller can still
    // notify the attached view.
    controller = nullptr; // the host's last reference; the view still holds one
    EXPECT_EQ(view->controller->openEditor, view.get());
    view->controller->setParamNormalized(1, 0.5);
    view->removed();
    view = nullptr; // the controller goes with the view (ASan checks the order)
}

// With nothing being edited, each key, wheel or focus event must be answered with kResultFalse, so
// the host can use it for its own shortcuts. That includes digits and Return, which a value entry
// would otherwise want.
TEST_F(EditorViewTest, KeysStayWithTheHostWhileNothingIsTyped)
{
    IPtr<EditorView> view = makeView();
    ASSERT_FALSE(view->ui->wantsKeyboard());
    EXPECT_EQ(view->onKeyDown('5', 0, 0), kResultFalse);
    EXPECT_EQ(view->onKeyDown(0, keys::KEY_RETURN, 0), kResultFalse);
    EXPECT_EQ(view->onKeyDown('a', 0, keys::kCommandKey), kResultFalse);
    EXPECT_EQ(view->onKeyUp('5', 0, 0), kResultFalse);
    EXPECT_EQ(view->onWheel(1.0f), kResultFalse);
    EXPECT_EQ(view->onFocus(true), kResultFalse);
}

TEST_F(EditorViewTest, AnOpenPanelTakesTheHostsKeys)
{
    IPtr<EditorView> view = makeView();
    view->ui->aboutOpen = true;
    // Wanting the keyboard and using a key are separate: the open panel has no use for 'x', so the
    // host gets it back. Escape is used to close the panel, and the second Escape is the host's
    // again because nothing is left to close.
    EXPECT_EQ(view->onKeyDown('x', 0, 0), kResultFalse); // wanted, but not taken
    EXPECT_EQ(view->onKeyDown(0, keys::KEY_ESCAPE, 0), kResultTrue);
    EXPECT_FALSE(view->ui->aboutOpen);
    EXPECT_EQ(view->onKeyDown(0, keys::KEY_ESCAPE, 0), kResultFalse);
}

// A point on a fader of the open editor.
bool findFader(const ui::EditorUi& model, int& x, int& y)
{
    // x and y are the caller's variables and serve as the loop counters, so an early return leaves
    // them at the point that was hit. The scan moves in steps of 4 pixels, so a fader must cover
    // at least one grid point to be found.
    for (y = ui::kTopBarHeight; y < model.windowHeight; y += 4)
        for (x = 0; x < ui::kEditorWidth; x += 4)
            if (model.faderAt(x, y) >= 0) return true;
    return false;
}

TEST_F(EditorViewTest, ADragEndsWhenTheWindowGoesEvenIfTheViewIsDestroyedAttached)
{
    // Both ways of losing the window must close the gesture, or the host would stay in an
    // unfinished parameter edit. The first pass calls removed() before dropping the view, the
    // second drops it while still attached.
    for (const bool removeFirst : {true, false}) {
        IPtr<EditorView> view = makeView();
        view->attached(&parentWindow, "HWND");
        int x = 0, y = 0;
        ASSERT_TRUE(findFader(*view->ui, x, y));
        handler->calls.clear();
        view->ui->onMouseDown(x, y, false);
        ASSERT_FALSE(handler->calls.empty());
        // rfind with position 0 tests for a prefix. The 6 characters of "begin " are then cut off,
        // so the expected "end" line names the same parameter as the recorded "begin".
        ASSERT_EQ(handler->calls.front().rfind("begin ", 0), 0u);
        const std::string end = "end " + handler->calls.front().substr(6);
        if (removeFirst) view->removed();
        view = nullptr;
        EXPECT_EQ(handler->calls.back(), end) << (removeFirst ? "removed" : "destroyed while attached");
    }
}

TEST(HostKeyTranslation, TheWholeTable)
{
    const int shift = keys::kShiftKey, command = keys::kCommandKey, alt = keys::kAlternateKey;
    using K = HostKeyInput;
    // The modifiers are added up as shift 1, command 2 and alt 4, so all three give 7. Plain 'a'
    // and 'v' turn into keys 12 and 13 only with command held and alt not held. The last row has a
    // key code just past KEY_DIVIDE that the table doesn't know, so the character decides.
    struct Case {
        char16_t key;
        int keyCode, modifiers;
        K::Kind kind;
        int editorKey, editorModifiers;
        std::uint32_t character;
    } cases[] = {
        {0, keys::KEY_BACK, 0, K::kKey, 3, 0, 0},
        {0, keys::KEY_TAB, shift, K::kKey, 11, 1, 0},
        {0, keys::KEY_RETURN, 0, K::kKey, 1, 0, 0},
        {0, keys::KEY_ENTER, 0, K::kKey, 1, 0, 0},
        {0, keys::KEY_ESCAPE, 0, K::kKey, 2, 0, 0},
        {0, keys::KEY_END, shift, K::kKey, 8, 1, 0},
        {0, keys::KEY_HOME, 0, K::kKey, 7, 0, 0},
        {0, keys::KEY_LEFT, command, K::kKey, 5, 2, 0},
        {0, keys::KEY_UP, alt, K::kKey, 9, 4, 0},
        {0, keys::KEY_RIGHT, shift | command | alt, K::kKey, 6, 7, 0},
        {0, keys::KEY_DOWN, 0, K::kKey, 10, 0, 0},
        {0, keys::KEY_DELETE, 0, K::kKey, 4, 0, 0},
        {0, keys::KEY_SPACE, 0, K::kCharacter, 0, 0, 0x20},
        {0, keys::KEY_NUMPAD0, 0, K::kCharacter, 0, 0, '0'},
        {0, keys::KEY_NUMPAD7, 0, K::kCharacter, 0, 0, '7'},
        {0, keys::KEY_NUMPAD9, 0, K::kCharacter, 0, 0, '9'},
        {0, keys::KEY_ADD, 0, K::kCharacter, 0, 0, '+'},
        {0, keys::KEY_SUBTRACT, 0, K::kCharacter, 0, 0, '-'},
        {0, keys::KEY_DECIMAL, 0, K::kCharacter, 0, 0, '.'},
        {u'ä', 0, 0, K::kCharacter, 0, 0, 0xE4},
        {'X', 0, shift, K::kCharacter, 0, 0, 'X'},
        {'a', 0, command, K::kKey, 12, 2, 0},
        {'A', 0, command | shift, K::kKey, 12, 3, 0},
        {'v', 0, command, K::kKey, 13, 2, 0},
        {'V', 0, command, K::kKey, 13, 2, 0},
        {'b', 0, command, K::kIgnored, 0, 0, 'b'},       // Ctrl+B belongs to the host
        {'a', 0, command | alt, K::kIgnored, 0, 0, 'a'}, // AltGr+A: no select all
        {'v', 0, command | alt, K::kIgnored, 0, 0, 'v'},
        {'a', 0, alt, K::kCharacter, 0, 0, 'a'},
        {0x1B, 0, 0, K::kIgnored, 0, 0, 0x1B},
        {0, 0, 0, K::kIgnored, 0, 0, 0},
        {'q', keys::KEY_DIVIDE + 1, 0, K::kCharacter, 0, 0, 'q'},
    };
    for (const Case& c : cases) {
        // A new pairing for each row, so that no half of a surrogate pair can carry over into the
        // next.
        SurrogatePairing pairing;
        const K in = translateHostKey(c.key, c.keyCode, c.modifiers, pairing);
        SCOPED_TRACE(testing::Message()
                     << "key " << int(c.key) << " code " << c.keyCode << " mods " << c.modifiers);
        EXPECT_EQ(in.kind, c.kind);
        if (c.kind == K::kKey) {
            EXPECT_EQ(in.key, c.editorKey);
            EXPECT_EQ(in.modifiers, c.editorModifiers);
        } else {
            EXPECT_EQ(in.character, c.character);
        }
    }
}

TEST(HostKeyTranslation, SurrogatePairsBecomeOneCodePoint)
{
    SurrogatePairing pairing;
    // The first half is held in the pairing and reported as pending. The second completes it:
    // 0xD83C - 0xD800 = 0x3C, shifted left by 10 bits is 0xF000, and 0xDFB5 - 0xDC00 = 0x3B5, so
    // 0x10000 + 0xF000 + 0x3B5 = 0x1F3B5.
    EXPECT_EQ(translateHostKey(0xD83C, 0, 0, pairing).kind, HostKeyInput::kPending);
    const HostKeyInput in = translateHostKey(0xDFB5, 0, 0, pairing);
    EXPECT_EQ(in.kind, HostKeyInput::kCharacter);
    EXPECT_EQ(in.character, 0x1F3B5u);
    // The finished pair has emptied the pairing, so the same low half now stands alone and is
    // passed on unchanged.
    const HostKeyInput lone = translateHostKey(0xDFB5, 0, 0, pairing);
    EXPECT_EQ(lone.character, 0xDFB5u);
}

} // namespace
} // namespace ktr
