// The Win32 editor window on a real (Wine) window system: class, styles,
// fixed message answers, focus and capture, modifiers, clipboard, class
// re-registration and a paint that cannot get memory.
#include "editor/editor_ui.h"
#include "editor/platform/platform_window.h"
#include "editor/platform/win_window.h"
#include "plugin/controller.h"
#include "tests/support/replaced_allocator.h"
#include "tests/editor/fake_host.h"
#include "tests/editor/temp_settings.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

namespace ktr {
namespace {

using namespace Steinberg;

// The class is registered once per process, because a second registration under the same name
// would fail. The flag takes the result, so a failed attempt is tried again on the next call.
HWND makeParent()
{
    static const wchar_t* kParentClass = L"KtrTestParent";
    static bool registered = false;
    if (!registered) {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof(wc);
        wc.lpfnWndProc = DefWindowProcW;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = kParentClass;
        registered = RegisterClassExW(&wc) != 0;
    }
    HWND parent = CreateWindowExW(0, kParentClass, L"host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 800, 1100,
                                  nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    return parent;
}

struct WinWindowTest : ::testing::Test {
    test::TempFolder appData;
    test::ScopedEnvironment appDataVariable{"APPDATA", &appData.path()};
    IPtr<Controller> controller = owned(new Controller());
    test::FakeHost host;
    std::unique_ptr<ui::EditorUi> model;
    HWND parent = nullptr;
    static HWND sharedParent; // one host window for the suite: Wine is slow to create and destroy them

    static void TearDownTestSuite()
    {
        DestroyWindow(sharedParent);
        sharedParent = nullptr;
    }

    void SetUp() override
    {
        ASSERT_EQ(controller->initialize(nullptr), kResultOk);
        model = std::make_unique<ui::EditorUi>(controller.get(), &host);
        if (sharedParent == nullptr) sharedParent = makeParent();
        parent = sharedParent;
        ASSERT_NE(parent, nullptr);
    }
    void TearDown() override
    {
        // The model was given a plain pointer to the controller, so it goes before the controller
        // is terminated. Windows opened by a test are locals of its body and are already destroyed
        // by then, which matters because they use the model.
        model.reset();
        controller->terminate();
    }

    // Passes no view, so these tests exercise the window and the model without an EditorView. The
    // caller owns the result, and dropping it destroys the native window.
    std::unique_ptr<PlatformWindow> open(int width = 614, int height = 600)
    {
        return createPlatformWindow(nullptr, model.get(), parent, "HWND", width, height);
    }
    // Looks up the handle by class name, since PlatformWindow is used here without asking it for
    // one. This is unambiguous only while a single editor window is open under the shared parent.
    HWND child() const { return FindWindowExW(parent, nullptr, kEditorWindowClass, nullptr); }
};

HWND WinWindowTest::sharedParent = nullptr;

TEST_F(WinWindowTest, ChildWindowOfItsOwnClass)
{
    auto window = open(614, 600);
    ASSERT_NE(window, nullptr);
    const HWND hwnd = child();
    ASSERT_NE(hwnd, nullptr);
    EXPECT_EQ(FindWindowExW(parent, hwnd, kEditorWindowClass, nullptr), nullptr); // exactly one
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    // The module is read from the window itself, because a class is registered per module and the
    // lookup needs the one that registered it.
    ASSERT_TRUE(GetClassInfoExW(reinterpret_cast<HINSTANCE>(GetClassLongPtrW(hwnd, GCLP_HMODULE)),
                                kEditorWindowClass, &wc));
    EXPECT_EQ(wc.style, static_cast<UINT>(CS_DBLCLKS));
    EXPECT_EQ(wc.hbrBackground, nullptr);
    EXPECT_EQ(wc.lpfnWndProc, &windowProc);
    // The whole style word is compared, so one extra or missing style bit fails the test. In the
    // extended style, WS_EX_NOPARENTNOTIFY is masked out and may be present or not.
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE)), 0x52000000u);
    EXPECT_EQ(GetWindowLongW(hwnd, GWL_EXSTYLE) & ~WS_EX_NOPARENTNOTIFY, 0);
    wchar_t title[32] = {};
    GetWindowTextW(hwnd, title, 32);
    EXPECT_EQ(std::wstring(title), L"TessaloomVQ");
    RECT client{};
    GetClientRect(hwnd, &client);
    EXPECT_EQ(client.right - client.left, 614);
    EXPECT_EQ(client.bottom - client.top, 600);
    window->setSize(614, 300);
    GetClientRect(hwnd, &client);
    EXPECT_EQ(client.bottom - client.top, 300);
    window.reset();
    EXPECT_FALSE(IsWindow(hwnd));
}

// For WM_ERASEBKGND, 1 says the background is dealt with, so the system doesn't fill it before a
// paint. For WM_SETCURSOR, 1 stops further processing, so no default cursor replaces the editor's
// own.
TEST_F(WinWindowTest, FixedAnswers)
{
    auto window = open();
    const HWND hwnd = child();
    EXPECT_EQ(SendMessageW(hwnd, WM_GETDLGCODE, 0, 0), 0x85);
    EXPECT_EQ(SendMessageW(hwnd, WM_ERASEBKGND, 0, 0), 1);
    EXPECT_EQ(
        SendMessageW(hwnd, WM_SETCURSOR, reinterpret_cast<WPARAM>(hwnd), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE)),
        1);
}

TEST_F(WinWindowTest, APressTakesFocusAndCaptureUntilTheButtonGoesUp)
{
    auto window = open();
    const HWND hwnd = child();
    // The focus is moved away first, or the check after the press could pass without the window
    // having taken it. Releasing the button gives up the capture but keeps the focus, so typing
    // can follow a click.
    SetFocus(parent);
    SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, 30));
    EXPECT_EQ(GetFocus(), hwnd);
    EXPECT_EQ(GetCapture(), hwnd);
    SendMessageW(hwnd, WM_LBUTTONUP, 0, MAKELPARAM(20, 30));
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_EQ(GetFocus(), hwnd);
    // setFocus(false) leaves the focus where it is; true takes it.
    SetFocus(parent);
    window->setFocus(false);
    EXPECT_EQ(GetFocus(), parent);
    window->setFocus(true);
    EXPECT_EQ(GetFocus(), hwnd);
}

TEST_F(WinWindowTest, ModifiersFollowTheKeyboardState)
{
    // In a keyboard state byte 0x80 means the key is down and 0x01 is its toggle bit. So 0x81
    // counts as held, giving 1 + 2 + 4 = 7 with the other two keys, while 0x01 in all three gives
    // 0.
    struct Case {
        int shift, control, alt;
        int expected;
    } cases[] = {{0, 0, 0, 0},    {0x80, 0, 0, 1},       {0, 0x80, 0, 2},
                 {0, 0, 0x80, 4}, {0x81, 0x80, 0x80, 7}, {0x01, 0x01, 0x01, 0}};
    BYTE saved[256];
    GetKeyboardState(saved);
    for (const Case& c : cases) {
        BYTE keys[256] = {};
        keys[VK_SHIFT] = static_cast<BYTE>(c.shift);
        keys[VK_CONTROL] = static_cast<BYTE>(c.control);
        keys[VK_MENU] = static_cast<BYTE>(c.alt);
        ASSERT_TRUE(SetKeyboardState(keys));
        EXPECT_EQ(currentModifiers(), c.expected);
    }
    SetKeyboardState(saved);
}

TEST_F(WinWindowTest, ClipboardTextStopsAtTheEndOfItsBlock)
{
    auto window = open();
    ASSERT_TRUE(OpenClipboard(child()));
    EmptyClipboard();
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 6);
    ASSERT_NE(block, nullptr);
    // GlobalAlloc may round the block up, so the real size is read back and every unit is filled.
    // Otherwise leftover zeros at the end could act as a terminator.
    const SIZE_T units = GlobalSize(block) / 2;
    auto* text = static_cast<wchar_t*>(GlobalLock(block));
    for (SIZE_T i = 0; i < units; ++i) text[i] = L'7'; // no terminator anywhere
    GlobalUnlock(block);
    // Once this succeeds the system owns the block, so the test must not free it.
    ASSERT_NE(SetClipboardData(CF_UNICODETEXT, block), nullptr);
    CloseClipboard();
    // The system may keep its own terminated copy; the text never runs past the block.
    const std::string got = window->clipboardText();
    // Two lengths are accepted: all the units, or one fewer if the system put a terminator in the
    // last one. A 6-byte block has 3 units, so 2 or 3 sevens pass.
    EXPECT_GE(got.size() + 1, units);
    EXPECT_LE(got.size(), units);
    EXPECT_EQ(got, std::string(got.size(), '7'));

    ASSERT_TRUE(OpenClipboard(child()));
    EmptyClipboard();
    block = GlobalAlloc(GMEM_MOVEABLE, 16);
    text = static_cast<wchar_t*>(GlobalLock(block));
    wcscpy(text, L"-3,5");
    GlobalUnlock(block);
    SetClipboardData(CF_UNICODETEXT, block);
    CloseClipboard();
    EXPECT_EQ(window->clipboardText(), "-3,5");
    // The clipboard was closed again: another window can open it.
    ASSERT_TRUE(OpenClipboard(parent));
    EmptyClipboard();
    CloseClipboard();
    EXPECT_EQ(window->clipboardText(), "");
}

TEST_F(WinWindowTest, AForeignClassOfTheSameNameIsReplaced)
{
    releaseWindowResources(); // no window is open: the class goes
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    // The name has to be free at this point, or registering the foreign class below would fail.
    EXPECT_FALSE(GetClassInfoExW(instance, kEditorWindowClass, &wc));
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = instance;
    wc.lpszClassName = kEditorWindowClass;
    ASSERT_NE(RegisterClassExW(&wc), 0);

    auto window = open();
    ASSERT_NE(window, nullptr);
    const HWND hwnd = child();
    // Both the class's procedure and a real answer are checked: a window of the foreign class
    // would go to DefWindowProcW and not give 0x85.
    EXPECT_EQ(reinterpret_cast<WNDPROC>(GetClassLongPtrW(hwnd, GCLP_WNDPROC)), &windowProc);
    EXPECT_EQ(SendMessageW(hwnd, WM_GETDLGCODE, 0, 0), 0x85);
    releaseWindowResources(); // a window is open: the class stays
    EXPECT_TRUE(GetClassInfoExW(instance, kEditorWindowClass, &wc));
    window.reset();
    // The class can be unregistered only when no editor window is left, so the count must be back
    // at 0 before the next release has any effect.
    EXPECT_EQ(liveEditorWindows(), 0);
    releaseWindowResources();
    EXPECT_FALSE(GetClassInfoExW(instance, kEditorWindowClass, &wc));
    window = open(); // registered again
    EXPECT_NE(window, nullptr);
}

TEST_F(WinWindowTest, APaintWithoutMemoryThrowsNothingAndValidates)
{
    auto window = open();
    const HWND hwnd = child();
    // Finishes the first paint while memory is available, so the failing one below is a repaint.
    // UpdateWindow sends WM_PAINT directly and returns after it is handled.
    UpdateWindow(hwnd);
    InvalidateRect(hwnd, nullptr, FALSE);
    ASSERT_TRUE(GetUpdateRect(hwnd, nullptr, FALSE));
    // Only the paint runs while allocations fail; the check waits until they work again, because
    // the test framework may allocate too. An area left invalid would make the system send
    // WM_PAINT over and over.
    test::setAllocationsFail(true);
    UpdateWindow(hwnd);
    test::setAllocationsFail(false);
    EXPECT_FALSE(GetUpdateRect(hwnd, nullptr, FALSE));
    // A zero-sized client still paints (a 1 x 1 frame).
    window->setSize(0, 0);
    InvalidateRect(hwnd, nullptr, FALSE);
    UpdateWindow(hwnd);
    EXPECT_FALSE(GetUpdateRect(hwnd, nullptr, FALSE));
}

// Calls the factory directly, because open() always passes a valid type and parent. The last check
// shows that neither attempt left a window behind under the parent.
TEST_F(WinWindowTest, OnlyHwndWithAParentMakesAWindow)
{
    EXPECT_EQ(createPlatformWindow(nullptr, model.get(), parent, "hwnd", 614, 600), nullptr);
    EXPECT_EQ(createPlatformWindow(nullptr, model.get(), nullptr, "HWND", 614, 600), nullptr);
    EXPECT_EQ(child(), nullptr);
}

} // namespace
} // namespace ktr
