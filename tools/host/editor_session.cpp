/*
 * Plays the host for a plug-in's editor on Windows: it opens a real top-level window, places the
 * view in it and drives it with synthetic mouse and keyboard messages. open() builds handler,
 * view, window and frame. attach() must succeed before the input calls, since they go to the
 * window's first child, which the view creates. Each input call then pumps the thread's message
 * queue, so its posted follow-up work has run on return. Results come back as recorded parameter
 * edits, counted resize requests, window sizes and copied pixels.
 */
#include "tools/host/editor_session.h"

#ifdef _WIN32

#include "base/source/fobject.h"

#include <psapi.h>

#include <algorithm>

#include <cstdio>

namespace ktr::host {

using namespace Steinberg;
using namespace Steinberg::Vst;

// Keeps parameter gestures as text in order of arrival, so a caller can compare the whole sequence
// through edits(). Parameter 7 set to 0.5 gives "begin 7", "perform 7 0.500000", "end 7" when the
// view brackets its edit. Restart requests are accepted but leave no entry.
class RecordingComponentHandler : public FObject, public IComponentHandler {
public:
    std::vector<std::string> calls;

    tresult PLUGIN_API beginEdit(ParamID id) override
    {
        calls.push_back("begin " + std::to_string(id));
        return kResultOk;
    }
    tresult PLUGIN_API performEdit(ParamID id, ParamValue value) override
    {
        char text[64];
        std::snprintf(text, sizeof(text), "perform %u %.6f", id, value);
        calls.emplace_back(text);
        return kResultOk;
    }
    tresult PLUGIN_API endEdit(ParamID id) override
    {
        calls.push_back("end " + std::to_string(id));
        return kResultOk;
    }
    tresult PLUGIN_API restartComponent(int32) override { return kResultOk; }

    OBJ_METHODS(RecordingComponentHandler, FObject)
    DEFINE_INTERFACES
    DEF_INTERFACE(IComponentHandler)
    END_DEFINE_INTERFACES(FObject)
    REFCOUNT_METHODS(FObject)
};

// Answers resize requests from the view. The session pointer is cleared when the session ends,
// because the view may still hold a reference to this frame; later requests then get kResultFalse.
class SessionFrame : public FObject, public IPlugFrame {
public:
    explicit SessionFrame(EditorSession& s) : session(&s) {}
    EditorSession* session;
    int requests = 0;

    tresult PLUGIN_API resizeView(IPlugView* view, ViewRect* newSize) override
    {
        // Counted before the checks, so refused requests show up in resizeRequests() too.
        ++requests;
        if (session == nullptr || view == nullptr || newSize == nullptr || session->refuseResize)
            return kResultFalse;
        // The window takes its new size first, so the view finds its parent already resized inside
        // onSize.
        session->resizeHostWindow(newSize->getWidth(), newSize->getHeight());
        view->onSize(newSize); // inside the call, as hosts do
        return kResultOk;
    }

    OBJ_METHODS(SessionFrame, FObject)
    DEFINE_INTERFACES
    DEF_INTERFACE(IPlugFrame)
    END_DEFINE_INTERFACES(FObject)
    REFCOUNT_METHODS(FObject)
};

namespace {

const wchar_t* kHostWindowClass = L"TessaloomHostWindow";

bool registerHostClass()
{
    // A class name can be registered only once per module, so success is remembered for later
    // sessions; a failed attempt is tried again.
    static bool registered = false;
    if (!registered) {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof(wc);
        wc.lpfnWndProc = DefWindowProcW;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        wc.lpszClassName = kHostWindowClass;
        registered = RegisterClassExW(&wc) != 0;
    }
    return registered;
}

constexpr DWORD kHostStyle = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;

// Packs y into the high word and x into the low word: (10, 20) becomes 0x0014000A. The WORD casts
// keep a negative x from spilling into y.
LPARAM clientPoint(int x, int y)
{
    return static_cast<LPARAM>((static_cast<DWORD>(static_cast<WORD>(y)) << 16) | static_cast<WORD>(x));
}

} // namespace

// On failure this returns null and sets the error text; the destructor then releases whatever was
// already created, which is why it tests each pointer.
std::unique_ptr<EditorSession> EditorSession::open(IEditController* controller, std::string& error)
{
    if (controller == nullptr) {
        error = "the plug-in has no edit controller";
        return nullptr;
    }
    std::unique_ptr<EditorSession> s(new EditorSession());
    s->editController = controller;
    // A new FObject starts with one reference, which the destructor gives back.
    s->handler = new RecordingComponentHandler();
    controller->setComponentHandler(s->handler);
    s->plugView = controller->createView(ViewType::kEditor);
    if (s->plugView == nullptr) {
        error = "the controller gives no view \"editor\"";
        return nullptr;
    }
    if (s->plugView->isPlatformTypeSupported(kPlatformTypeHWND) != kResultTrue) {
        error = "the view does not support HWND";
        return nullptr;
    }
    ViewRect size;
    if (s->plugView->getSize(&size) != kResultTrue || !registerHostClass()) {
        error = "no view size or no host window class";
        return nullptr;
    }
    // The view's size is a client size, so the outer rectangle is grown by border and caption.
    RECT outer{0, 0, size.getWidth(), size.getHeight()};
    AdjustWindowRectEx(&outer, kHostStyle, FALSE, 0);
    s->hostWindow = CreateWindowExW(0, kHostWindowClass, L"TessaloomVQ host", kHostStyle | WS_VISIBLE, 0, 0,
                                    outer.right - outer.left, outer.bottom - outer.top, nullptr, nullptr,
                                    GetModuleHandleW(nullptr), nullptr);
    if (s->hostWindow == nullptr) {
        error = "cannot create the host window";
        return nullptr;
    }
    // The frame comes after the window because a resize request acts on hostWindow at once.
    s->frame = new SessionFrame(*s);
    s->plugView->setFrame(s->frame);
    s->pump();
    return s;
}

// The order matters: the view is removed while its parent window still exists, the frame is cut
// loose before its release, and the window goes last.
EditorSession::~EditorSession()
{
    if (plugView != nullptr) {
        if (attached) plugView->removed();
        plugView->setFrame(nullptr);
        plugView->release();
    }
    if (frame != nullptr) {
        frame->session = nullptr;
        frame->release();
    }
    if (editController != nullptr) editController->setComponentHandler(nullptr);
    if (handler != nullptr) handler->release();
    if (hostWindow != nullptr) DestroyWindow(hostWindow);
}

bool EditorSession::attach()
{
    const bool ok = plugView->attached(hostWindow, kPlatformTypeHWND) == kResultOk;
    // A failed second attach must not clear the flag, or the destructor would skip removed() for a
    // view still in place.
    attached = attached || ok;
    pump();
    return ok;
}

bool EditorSession::remove()
{
    const bool ok = plugView->removed() == kResultOk;
    attached = false;
    pump();
    return ok;
}

// Empties the queue for all windows of this thread and returns without waiting, so a timer that
// falls due later is handled by a later pump.
void EditorSession::pump()
{
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

int EditorSession::childCount() const
{
    int n = 0;
    for (HWND w = GetWindow(hostWindow, GW_CHILD); w != nullptr; w = GetWindow(w, GW_HWNDNEXT)) ++n;
    return n;
}

// Looked up afresh on each call, so it follows a view that was removed and attached again; null
// when there is no child.
HWND EditorSession::child() const
{
    return GetWindow(hostWindow, GW_CHILD);
}

SIZE EditorSession::parentClientSize() const
{
    RECT r{};
    GetClientRect(hostWindow, &r);
    return {r.right - r.left, r.bottom - r.top};
}

SIZE EditorSession::childClientSize() const
{
    // Without a child GetClientRect fails and the zeroed rectangle gives 0 x 0, which readBack
    // turns into false.
    RECT r{};
    GetClientRect(child(), &r);
    return {r.right - r.left, r.bottom - r.top};
}

void EditorSession::resizeHostWindow(int width, int height)
{
    RECT outer{0, 0, width, height};
    AdjustWindowRectEx(&outer, kHostStyle, FALSE, 0);
    SetWindowPos(hostWindow, nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Resizing from the host's side: the view may alter the proposed rectangle, and window and view
// both get the altered one. A refusal leaves both unchanged.
bool EditorSession::hostResize(int height)
{
    ViewRect r;
    plugView->getSize(&r);
    r.bottom = r.top + height;
    if (plugView->checkSizeConstraint(&r) != kResultOk) return false;
    resizeHostWindow(r.getWidth(), r.getHeight());
    const bool ok = plugView->onSize(&r) == kResultTrue;
    pump();
    return ok;
}

int EditorSession::resizeRequests() const
{
    return frame != nullptr ? frame->requests : 0;
}

void EditorSession::press(int x, int y)
{
    // SendMessageW returns only after the view has handled the message; the pump then delivers
    // what that handling posted.
    SendMessageW(child(), WM_LBUTTONDOWN, MK_LBUTTON, clientPoint(x, y));
    pump();
}

void EditorSession::release(int x, int y)
{
    SendMessageW(child(), WM_LBUTTONUP, 0, clientPoint(x, y));
    pump();
}

void EditorSession::click(int x, int y)
{
    press(x, y);
    release(x, y);
}

void EditorSession::move(int x, int y)
{
    SendMessageW(child(), WM_MOUSEMOVE, 0, clientPoint(x, y));
    pump();
}

void EditorSession::wheel(int x, int y, int notches)
{
    POINT p{x, y};
    ClientToScreen(child(), &p); // the wheel message carries screen coordinates
    // One notch down is -120, or 0xFF88 as a WORD, giving 0xFF880000; without the WORD cast the
    // sign would extend into higher bits.
    const WPARAM w = static_cast<WPARAM>(static_cast<WORD>(static_cast<short>(notches * WHEEL_DELTA))) << 16;
    PostMessageW(child(), WM_MOUSEWHEEL, w, clientPoint(p.x, p.y));
    pump();
}

// Sent messages bypass TranslateMessage, so no WM_CHAR follows; text has to come through
// typeChar().
void EditorSession::key(unsigned virtualKey, bool control)
{
    BYTE saved[256];
    GetKeyboardState(saved);
    BYTE keys[256];
    std::copy(saved, saved + 256, keys);
    // The high bit means held down. Writing 0 otherwise keeps a Ctrl key really held by the user
    // out of the result.
    keys[VK_CONTROL] = control ? 0x80 : 0;
    SetKeyboardState(keys);
    SendMessageW(child(), WM_KEYDOWN, virtualKey, 1);
    SendMessageW(child(), WM_KEYUP, virtualKey, static_cast<LPARAM>(0xC0000001u));
    // Restored before the pump, so messages posted by the key handler run with the original key
    // state.
    SetKeyboardState(saved);
    pump();
}

// Takes one UTF-16 unit, so a character outside the basic plane needs two calls.
void EditorSession::typeChar(char16_t unit)
{
    SendMessageW(child(), WM_CHAR, unit, 1);
    pump();
}

const std::vector<std::string>& EditorSession::edits() const
{
    return handler->calls;
}

bool EditorSession::readBack(std::vector<std::uint32_t>& pixels, int& width, int& height) const
{
    const SIZE size = childClientSize();
    width = size.cx;
    height = size.cy;
    if (width <= 0 || height <= 0) return false;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height; // top-down rows
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    const HDC windowDc = GetDC(child());
    const HDC memoryDc = CreateCompatibleDC(windowDc);
    const HBITMAP bitmap = CreateDIBSection(windowDc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    bool ok = false;
    if (memoryDc != nullptr && bitmap != nullptr && bits != nullptr) {
        const HGDIOBJ old = SelectObject(memoryDc, bitmap);
        ok = BitBlt(memoryDc, 0, 0, width, height, windowDc, 0, 0, SRCCOPY) != FALSE;
        // GDI may batch the copy; the flush completes it before the bitmap memory is read
        // directly.
        GdiFlush();
        // A bitmap cannot be deleted while selected into a device context. Its memory goes with
        // it, so the pixels are copied out first.
        SelectObject(memoryDc, old);
        if (ok) {
            const auto* words = static_cast<const std::uint32_t*>(bits);
            pixels.assign(words, words + static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
            for (std::uint32_t& p : pixels) p |= 0xFF000000u; // the canvas keeps its alpha byte opaque
        }
    }
    if (bitmap != nullptr) DeleteObject(bitmap);
    if (memoryDc != nullptr) DeleteDC(memoryDc);
    ReleaseDC(child(), windowDc);
    return ok;
}

// Returns 0 when the counters cannot be read.
std::uint64_t processPrivateBytes()
{
    PROCESS_MEMORY_COUNTERS_EX counters{};
    counters.cb = sizeof(counters);
    if (!GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
                              sizeof(counters)))
        return 0;
    // Wine leaves PrivateUsage at zero; the commit charge counts the same pages.
    return counters.PrivateUsage != 0 ? counters.PrivateUsage : counters.PagefileUsage;
}

} // namespace ktr::host

#endif
