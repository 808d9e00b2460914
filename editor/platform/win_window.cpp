// The Win32 form of the editor window: a child window of the host's window
// with its own class, painted from the canvas with one SetDIBitsToDevice.
#include "editor/platform/win_window.h"

#include "editor/canvas/canvas.h"
#include "editor/editor_ui.h"
#include "editor/platform/frame_paint.h"
#include "editor/platform/platform_window.h"
#include "editor/platform/window_messages.h"
#include "text/text_encoding.h"

#include <shellapi.h>

#include <algorithm>
#include <cstdint>
#include <new>

namespace ktr {

// windowProc passes on the raw Win32 message numbers, so the build stops if the platform-neutral
// constants ever differ from them.
static_assert(wm::kPaint == WM_PAINT && wm::kEraseBackground == WM_ERASEBKGND &&
              wm::kSetCursor == WM_SETCURSOR && wm::kGetDialogCode == WM_GETDLGCODE &&
              wm::kKeyDown == WM_KEYDOWN && wm::kKeyUp == WM_KEYUP && wm::kChar == WM_CHAR &&
              wm::kKillFocus == WM_KILLFOCUS && wm::kMouseMove == WM_MOUSEMOVE &&
              wm::kLeftButtonDown == WM_LBUTTONDOWN && wm::kLeftButtonUp == WM_LBUTTONUP &&
              wm::kLeftButtonDoubleClick == WM_LBUTTONDBLCLK && wm::kMouseWheel == WM_MOUSEWHEEL &&
              wm::kCaptureChanged == WM_CAPTURECHANGED && wm::kMouseLeave == WM_MOUSELEAVE &&
              wm::kHitClient == HTCLIENT &&
              wm::kDialogCode == (DLGC_WANTCHARS | DLGC_WANTALLKEYS | DLGC_WANTARROWS));
static_assert(vk::kBack == VK_BACK && vk::kTab == VK_TAB && vk::kReturn == VK_RETURN &&
              vk::kShift == VK_SHIFT && vk::kControl == VK_CONTROL && vk::kMenu == VK_MENU &&
              vk::kEscape == VK_ESCAPE && vk::kEnd == VK_END && vk::kHome == VK_HOME &&
              vk::kLeft == VK_LEFT && vk::kUp == VK_UP && vk::kRight == VK_RIGHT && vk::kDown == VK_DOWN &&
              vk::kDelete == VK_DELETE);

namespace {

bool gClassRegistered = false; // this module registered the class and has not unregistered it
// Counts WinWindow objects, not handles: the constructor adds one and the destructor removes it,
// even when create failed. The window class stays registered while this is above zero.
int gLiveWindows = 0;

// Finds the module by the address of windowProc, because a null module name would give the host's
// executable when this code lives in a library. The reference count is left unchanged, so there is
// nothing to release.
HINSTANCE thisModule()
{
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&windowProc), &module);
    return module;
}

// Returns true when the class is registered with this module's windowProc. If a foreign class of
// the same name still has windows, it cannot be unregistered, the new registration fails as well,
// and the caller gets false.
bool ensureWindowClass(HINSTANCE instance)
{
    WNDCLASSEXW existing{};
    existing.cbSize = sizeof(existing);
    if (GetClassInfoExW(instance, kEditorWindowClass, &existing)) {
        if (existing.lpfnWndProc == &windowProc) return true;
        // Left by an earlier copy of the module or registered by someone
        // else: its window procedure is not ours.
        UnregisterClassW(kEditorWindowClass, instance);
        gClassRegistered = false;
    }
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    // Without this style Windows sends no double-click messages to the window.
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = &windowProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = kEditorWindowClass;
    gClassRegistered = RegisterClassExW(&wc) != 0;
    return gClassRegistered;
}

// These are shared system cursors, so nobody has to destroy them.
HCURSOR systemCursor(int shape)
{
    switch (shape) {
    case 1:
        return LoadCursorW(nullptr, IDC_HAND);
    case 2:
        return LoadCursorW(nullptr, IDC_IBEAM);
    case 3:
        return LoadCursorW(nullptr, IDC_SIZENS);
    default:
        return LoadCursorW(nullptr, IDC_ARROW);
    }
}

// Owns the child window handle and the canvas, and offers the operations that handleWindowMessage
// calls through windowProc. The handle's user data points back to this object, so the object must
// stay at one address while the window exists.
class WinWindow final : public PlatformWindow {
public:
    WinWindow(EditorView* view, ui::EditorUi* model) : owner(view), ui(model) { ++gLiveWindows; }

    ~WinWindow() override
    {
        if (hwnd != nullptr) {
            // Late messages (during destruction) go to DefWindowProcW.
            SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
            DestroyWindow(hwnd);
        }
        --gLiveWindows;
    }

    // Messages sent while CreateWindowExW runs find no user data yet and get default handling.
    // Only after the pointer is stored can a paint reach the model, hence the explicit
    // invalidation at the end. On false the caller discards the object.
    bool create(void* parent, int width, int height)
    {
        const HINSTANCE instance = thisModule();
        if (!ensureWindowClass(instance)) return false;
        hwnd = CreateWindowExW(0, kEditorWindowClass, kEditorWindowTitle,
                               WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, width, height,
                               static_cast<HWND>(parent), nullptr, instance, nullptr);
        if (hwnd == nullptr) return false;
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        cursor = LoadCursorW(nullptr, IDC_ARROW);
        InvalidateRect(hwnd, nullptr, FALSE);
        return true;
    }

    void setSize(int width, int height) override
    {
        // The position is relative to the parent, so the window stays in its top left corner; TRUE
        // asks for a repaint.
        if (hwnd != nullptr) MoveWindow(hwnd, 0, 0, width, height, TRUE);
    }

    void invalidate() override
    {
        if (hwnd != nullptr) InvalidateRect(hwnd, nullptr, FALSE);
    }

    void setCursor(int shape) override
    {
        // The shape is kept as well as shown, so that showCursor can set it again later.
        cursor = systemCursor(shape);
        SetCursor(cursor);
    }

    void setFocus(bool take) override
    {
        if (take && hwnd != nullptr) SetFocus(hwnd);
    }

    std::string clipboardText() override
    {
        // The clipboard is shared by the whole desktop and stays blocked for others while open, so
        // every path after this reaches CloseClipboard.
        if (!OpenClipboard(hwnd)) return {};
        std::string text;
        if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
            // The data handle still belongs to the clipboard: it is locked for reading and
            // unlocked, never freed.
            if (const auto* units = static_cast<const char16_t*>(GlobalLock(data))) {
                // The block need not hold a terminator: read no further than its size.
                const std::size_t length = boundedTextLength(units, GlobalSize(data) / sizeof(char16_t));
                // A failed conversion is caught here so that the unlock and close below still run;
                // the result is then empty text.
                try {
                    text = utf16ToUtf8(std::u16string_view(units, length));
                } catch (const std::exception&) {
                    text.clear();
                }
                GlobalUnlock(data);
            }
        }
        CloseClipboard();
        return text;
    }

    // The window side of handleWindowMessage.
    LRESULT defaultProc(UINT message, WPARAM wParam, LPARAM lParam)
    {
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }

    // SendMessageW waits for the parent's answer, which becomes the result; without a parent the
    // message gets default handling.
    LRESULT sendToParent(UINT message, WPARAM wParam, LPARAM lParam)
    {
        const HWND parent = GetParent(hwnd);
        if (parent == nullptr) return DefWindowProcW(hwnd, message, wParam, lParam);
        return SendMessageW(parent, message, wParam, lParam);
    }

    void paint()
    {
        PAINTSTRUCT ps;
        // BeginPaint validates the update region and must be paired with EndPaint, which is why
        // the drawing between them sits in a try block.
        const HDC dc = BeginPaint(hwnd, &ps);
        try {
            RECT client{};
            GetClientRect(hwnd, &client);
            paintFrame(canvas, *ui, client.right - client.left, client.bottom - client.top);
            blit(dc);
            if (!shown) {
                // Set before the call, so onWindowShown runs at most once per window even if it
                // throws or causes another paint.
                shown = true;
                ui->onWindowShown();
            }
        } catch (...) {
            // Nothing may leave the window procedure; the region is validated
            // by EndPaint all the same, so no paint storm follows.
        }
        EndPaint(hwnd, &ps);
    }

    void showCursor() { SetCursor(cursor); }
    void takeFocus() { SetFocus(hwnd); }
    void takeCapture() { SetCapture(hwnd); }
    bool hasCapture() { return GetCapture() == hwnd; }
    void releaseCapture() { ReleaseCapture(); }

    // The request is good for one leave message; after that it has to be made again.
    bool trackMouseLeave()
    {
        TRACKMOUSEEVENT tme{};
        tme.cbSize = sizeof(tme);
        tme.dwFlags = TME_LEAVE;
        tme.hwndTrack = hwnd;
        tme.dwHoverTime = 0;
        return TrackMouseEvent(&tme) != FALSE;
    }

    // Converts in place; points left of or above the window come out negative.
    void screenToClient(int& x, int& y)
    {
        POINT p{x, y};
        ScreenToClient(hwnd, &p);
        x = p.x;
        y = p.y;
    }

    int modifiers() { return currentModifiers(); }

    EditorView* owner;
    ui::EditorUi* ui;
    HWND hwnd = nullptr;
    HCURSOR cursor = nullptr;
    bool leaveTracking = false;
    SurrogatePairing chars;
    // Kept between paints; paintFrame sizes it anew for each frame.
    Canvas canvas;
    bool shown = false; // the first frame reached the screen

private:
    void blit(HDC dc)
    {
        const int w = canvas.pixelWidth(), h = canvas.pixelHeight();
        if (w <= 0 || h <= 0) return; // no memory for the frame
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = w;
        info.bmiHeader.biHeight = -h; // rows top-down, as the canvas holds them
        info.bmiHeader.biPlanes = 1;
        // At 32 bits a pixel each row is already a multiple of four bytes, as DIB rows must be, so
        // no padding is needed: a width of 3 takes 12 bytes.
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        // 0xAARRGGBB words are the BI_RGB 32-bit layout (blue byte first).
        SetDIBitsToDevice(dc, 0, 0, static_cast<DWORD>(w), static_cast<DWORD>(h), 0, 0, 0,
                          static_cast<UINT>(h), canvas.pixelData(), &info, DIB_RGB_COLORS);
    }
};

} // namespace

LRESULT CALLBACK windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Null before create has stored the pointer and after the destructor has cleared it.
    auto* window = reinterpret_cast<WinWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (window == nullptr) return DefWindowProcW(hwnd, message, wParam, lParam);
    try {
        return handleWindowMessage(*window, message, wParam, lParam);
    } catch (...) {
        // A C++ exception must not unwind through the system's dispatcher.
        return 0;
    }
}

int currentModifiers()
{
    // GetKeyState gives the keys as they were when the current message was queued, not as they are
    // at this instant.
    return modifierBitsFromKeyStates(GetKeyState(VK_SHIFT), GetKeyState(VK_CONTROL), GetKeyState(VK_MENU));
}

int liveEditorWindows()
{
    return gLiveWindows;
}

std::unique_ptr<PlatformWindow> createNativeWindow(EditorView* view, ui::EditorUi* ui, void* parent,
                                                   int width, int height)
{
    std::unique_ptr<WinWindow> window(new (std::nothrow) WinWindow(view, ui));
    // When create fails, leaving here destroys the object, which also takes it off the live count.
    if (window == nullptr || !window->create(parent, width, height)) return nullptr;
    return window;
}

void shellOpen(std::string_view utf8)
{
    const std::wstring target = utf8ToWide(utf8);
    // The "open" verb lets the shell pick the program registered for the file type or address
    // scheme.
    ShellExecuteW(nullptr, L"open", target.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

int screenWorkAreaHeight()
{
    RECT area{};
    // The work area is that of the primary monitor, without the taskbar.
    if (!SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0)) return 768;
    return area.bottom - area.top;
}

void releaseWindowResources()
{
    // Windows does not drop a library's classes when it unloads, and a class left behind would
    // point at a vanished windowProc. It cannot be unregistered while windows use it, hence the
    // count check; ensureWindowClass registers it again when needed.
    if (gLiveWindows != 0 || !gClassRegistered) return;
    UnregisterClassW(kEditorWindowClass, thisModule());
    gClassRegistered = false;
}

} // namespace ktr
