// The editor through the bundle in a host window under a real (Wine) window
// system: size, the one child window, host resizes, removal and re-attach,
// and the frame read back from the screen against the same frame painted
// headless by the editor code linked into the test.
#include "editor/canvas/canvas.h"
#include "editor/editor_hooks.h"
#include "editor/editor_view.h"
#include "editor/platform/frame_paint.h"
#include "plugin/controller.h"
#include "tests/editor/temp_settings.h"
#include "tools/host/editor_session.h"
#include "tools/host/module_loader.h"
#include "tools/host/plugin_instance.h"
#include "tools/host/png_writer.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace ktr {
namespace {

using namespace Steinberg;
using namespace ktr::host;

std::wstring classOf(HWND hwnd)
{
    wchar_t name[64] = {};
    GetClassNameW(hwnd, name, 64);
    return name;
}

// The frame the editor code paints for a fresh settings folder at this size.
std::vector<std::uint32_t> headlessFrame(int height, int& initialHeight)
{
    test::TempFolder appData;
    test::ScopedEnvironment variable("APPDATA", &appData.path());
    IPtr<Controller> controller = owned(new Controller());
    controller->initialize(nullptr);
    IPtr<EditorView> view = owned(new EditorView(controller.get()));
    initialHeight = view->getRect().getHeight();
    ViewRect size(0, 0, 614, height);
    view->onSize(&size);
    Canvas canvas;
    paintFrame(canvas, *view->ui, 614, height);
    std::vector<std::uint32_t> pixels(
        canvas.pixelData(), canvas.pixelData() + static_cast<std::size_t>(canvas.pixelWidth()) *
                                                     static_cast<std::size_t>(canvas.pixelHeight()));
    view = nullptr;
    controller->terminate();
    return pixels;
}

// The bundle loaded, one instance made and its editor opened in a host window.
struct BundleEditor {
    std::unique_ptr<LoadedModule> module;
    std::unique_ptr<PluginInstance> plugin;
    std::unique_ptr<EditorSession> session;

    void open()
    {
        std::string error;
        module = LoadedModule::load(KTR_TEST_BUNDLE, error);
        ASSERT_NE(module, nullptr) << error;
        plugin = PluginInstance::create(module->factory(), error);
        ASSERT_NE(plugin, nullptr) << error;
        session = EditorSession::open(plugin->controller(), error);
        ASSERT_NE(session, nullptr) << error;
    }
    // In the host's order: the editor, the instance, then the module.
    void close()
    {
        session.reset();
        plugin.reset();
        module.reset();
    }
    ~BundleEditor() { close(); }
};

TEST(EditorEndToEnd, TheBundlesEditorInAHostWindow)
{
    int headlessInitialHeight = 0;
    const std::vector<std::uint32_t> expected = headlessFrame(700, headlessInitialHeight);

    test::TempFolder appData;
    test::ScopedEnvironment variable("APPDATA", &appData.path());
    BundleEditor bundle;
    ASSERT_NO_FATAL_FAILURE(bundle.open());
    EditorSession* session = bundle.session.get();

    ViewRect size;
    ASSERT_EQ(session->view()->getSize(&size), kResultTrue);
    EXPECT_EQ(size.left, 0);
    EXPECT_EQ(size.top, 0);
    EXPECT_EQ(size.right, 614);
    EXPECT_EQ(size.bottom, headlessInitialHeight);

    const auto settingsFile = appData.path() / "VQ" / "TessaloomVQ" / "settings.ini";
    EXPECT_EQ(test::readBytes(settingsFile).value_or("").find("ShownVersion=1.9.7"), std::string::npos);
    ASSERT_TRUE(session->attach());
    ASSERT_EQ(session->childCount(), 1);
    EXPECT_EQ(classOf(session->child()), L"VQ_TessaloomEditor_17");
    // The first frame on the screen counts as showing this version's About panel.
    EXPECT_NE(test::readBytes(settingsFile).value_or("").find("ShownVersion=1.9.7"), std::string::npos);
    EXPECT_EQ(session->childClientSize().cx, 614);
    EXPECT_EQ(session->childClientSize().cy, headlessInitialHeight);

    ASSERT_TRUE(session->hostResize(700));
    EXPECT_EQ(session->childClientSize().cx, 614);
    EXPECT_EQ(session->childClientSize().cy, 700);
    EXPECT_EQ(session->parentClientSize().cy, 700);

    std::vector<std::uint32_t> pixels;
    int w = 0, h = 0;
    ASSERT_TRUE(session->readBack(pixels, w, h));
    ASSERT_EQ(w, 614);
    ASSERT_EQ(h, 700);
    writePng(KTR_E2E_OUTPUT_DIR "\\editor-614x700-screen.png", pixels, w, h);
    writePng(KTR_E2E_OUTPUT_DIR "\\editor-614x700-headless.png", expected, 614, 700);
    ASSERT_EQ(pixels.size(), expected.size());
    std::size_t differing = 0;
    for (std::size_t i = 0; i < pixels.size(); ++i) differing += pixels[i] != expected[i];
    EXPECT_EQ(differing, 0u) << "pixels that differ from the headless frame";

    // Collapsing sections from inside the button press asks the host for a
    // smaller height: resizeView, onSize and the window's move all happen
    // within the press. DECLICK's header first, then DECRACKLE's below the
    // collapsed DECLICK.
    session->key(VK_ESCAPE, false); // the first-run About panel takes clicks until it is closed
    const int requestsBefore = session->resizeRequests();
    const int firstHeader = ui::kTopBarHeight + ui::kSectionHeaderHeight / 2;
    session->click(584, firstHeader);
    session->click(584, firstHeader + ui::kSectionHeaderHeight);
    EXPECT_GT(session->resizeRequests(), requestsBefore);
    ASSERT_EQ(session->view()->getSize(&size), kResultTrue);
    EXPECT_NE(size.getHeight(), 700);
    EXPECT_EQ(session->childClientSize().cx, 614);
    EXPECT_EQ(session->childClientSize().cy, size.getHeight());
    EXPECT_EQ(session->parentClientSize().cy, size.getHeight());
    session->click(584, firstHeader + ui::kSectionHeaderHeight); // open both again
    session->click(584, firstHeader);

    // The wheel arrives at a screen point and scrolls the panel below it.
    std::vector<std::uint32_t> before, after;
    ASSERT_TRUE(session->readBack(before, w, h));
    session->wheel(300, 400, -1);
    ASSERT_TRUE(session->readBack(after, w, h));
    EXPECT_NE(before, after);

    // Input reaches the window without upsetting it.
    session->move(300, 100);
    session->click(300, 100);
    session->key(VK_DOWN, false);
    session->key('A', true);
    session->typeChar(u'5');
    EXPECT_EQ(session->childCount(), 1);

    const HWND first = session->child();
    ASSERT_TRUE(session->remove());
    EXPECT_FALSE(IsWindow(first));
    EXPECT_EQ(session->childCount(), 0);
    ASSERT_TRUE(session->attach());
    ASSERT_TRUE(session->attach()); // a second attach replaces the window
    EXPECT_EQ(session->childCount(), 1);
    ASSERT_EQ(session->view()->getSize(&size), kResultTrue);
    EXPECT_EQ(session->childClientSize().cy, size.getHeight());
    ASSERT_TRUE(session->remove());
    EXPECT_EQ(session->childCount(), 0);
}

TEST(EditorEndToEnd, AReloadedModuleStillOpensItsEditor)
{
    test::TempFolder appData;
    test::ScopedEnvironment variable("APPDATA", &appData.path());
    for (int load = 0; load < 2; ++load) {
        BundleEditor bundle;
        ASSERT_NO_FATAL_FAILURE(bundle.open());
        EditorSession* session = bundle.session.get();
        ASSERT_TRUE(session->attach());
        EXPECT_EQ(session->childCount(), 1) << "load " << load;
        EXPECT_EQ(classOf(session->child()), L"VQ_TessaloomEditor_17");
        const auto instance = reinterpret_cast<HINSTANCE>(GetClassLongPtrW(session->child(), GCLP_HMODULE));
        bundle.close(); // the last ExitDll gives the class back: no window procedure is left dangling
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof(wc);
        EXPECT_FALSE(GetClassInfoExW(instance, L"VQ_TessaloomEditor_17", &wc)) << "load " << load;
    }
}

// The controller linked into the test, with its editor open in a host window.
struct LinkedEditor : ::testing::Test {
    test::TempFolder appData;
    test::ScopedEnvironment variable{"APPDATA", &appData.path()};
    IPtr<Controller> controller;
    std::unique_ptr<EditorSession> session;

    void open()
    {
        installEditor();
        controller = owned(new Controller());
        ASSERT_EQ(controller->initialize(nullptr), kResultOk);
        std::string error;
        session = EditorSession::open(controller.get(), error);
        ASSERT_NE(session, nullptr) << error;
        ASSERT_TRUE(session->attach());
    }
    void TearDown() override
    {
        if (session != nullptr)
            session->remove();
        session.reset();
        if (controller != nullptr)
            controller->terminate();
        Controller::setEditorHooks({});
    }
};

TEST_F(LinkedEditor, ResizeRequestsGoThroughTheHostFrame)
{
    ASSERT_NO_FATAL_FAILURE(open());
    auto* view = static_cast<EditorView*>(session->view());

    EXPECT_TRUE(view->requestResize(640));
    session->pump();
    EXPECT_EQ(session->resizeRequests(), 1);
    EXPECT_EQ(session->parentClientSize().cy, 640);
    EXPECT_EQ(session->childClientSize().cx, 614);
    EXPECT_EQ(session->childClientSize().cy, 640);

    session->refuseResize = true;
    EXPECT_FALSE(view->requestResize(500));
    EXPECT_EQ(session->childClientSize().cy, 640);
}

// Typing through the window as the system delivers it: a value committed by
// WM_CHAR and Return, a paste from the system clipboard with Ctrl+V, and a
// preset name of one code point beyond the BMP saved under that name.
TEST_F(LinkedEditor, TypingThroughTheWindow)
{
    const std::filesystem::path folder = appData.path() / "VQ" / "TessaloomVQ";
    std::filesystem::create_directories(folder);
    test::writeBytes(folder / "settings.ini", "[Info]\r\nShownVersion=1.9.7\r\n[Window]\r\nHeight=1018\r\n");
    ASSERT_NO_FATAL_FAILURE(open());
    session->pump();
    const auto threshold = [&] { return controller->getParamNormalized(10); };

    session->click(49, 279); // DeClick Threshold's value box, all selected
    session->typeChar(u'7');
    session->key(VK_RETURN, false);
    EXPECT_DOUBLE_EQ(threshold(), 0.7);

    ASSERT_TRUE(OpenClipboard(session->parent()));
    EmptyClipboard();
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 16);
    ASSERT_NE(block, nullptr);
    wcscpy(static_cast<wchar_t*>(GlobalLock(block)), L"3,5");
    GlobalUnlock(block);
    ASSERT_NE(SetClipboardData(CF_UNICODETEXT, block), nullptr);
    CloseClipboard();
    session->click(49, 279);
    session->key('V', true);
    session->key(VK_RETURN, false);
    EXPECT_DOUBLE_EQ(threshold(), 0.35);

    session->click(388, 58); // "Save as…"
    session->typeChar(0xD83D);
    session->typeChar(0xDE00);
    session->key(VK_RETURN, false);
    EXPECT_TRUE(std::filesystem::is_regular_file(folder / "Presets" / L"\U0001F600.tqpreset"));
    EXPECT_EQ(controller->currentPresetName, u"\U0001F600");
}

} // namespace
} // namespace ktr
