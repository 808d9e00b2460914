// editor-timing: prints what the editor model costs on this machine, for the
// Linux build and the Windows build under Wine alike.
//   - the settings folder and file per call (every access looks the folder
//     up, carries it over and creates it on the host's UI thread), and a
//     section toggle that reads the stored height;
//   - full-frame paints at 614 x 1018 and 614 x 600, scales 1, 1.5 and 2,
//     the first (glyphs rasterised) and the mean of the following ones;
//   - repaints per second while a fader is dragged;
//   - overlays: a paint with a 900-row menu open, openMenu measuring 900
//     labels, a paint while a value is typed, a paint with About open;
//   - presets: listPresets and its sort for 900 and 5000 files, a save
//     (temporary file and rename) and a load;
//   - the frame's pixel bytes and the glyph cache's entries.
// It works in a settings folder of its own below the system's temporary
// folder and removes it afterwards.
#include "editor/canvas/canvas.h"
#include "editor/canvas/glyph_cache.h"
#include "editor/editor_ui.h"
#include "editor/preset_files.h"
#include "editor/preset_names.h"
#include "editor/settings_file.h"
#include "editor/settings_folder.h"
#include "plugin/controller.h"

#include "base/source/fobject.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <cstdlib>
#include <sys/resource.h>
#endif

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

class QuietHost final : public ktr::ui::HostServices {
public:
    void invalidate() override {}
    void setCursor(int) override {}
    bool requestResize(int) override { return false; }
    void openFolder(const std::string&) override {}
    void openUrl(const std::string&) override {}
    int workAreaHeight() override { return 1080; }
    void setFocus(bool) override {}
};

void setAppData(const fs::path& path)
{
#ifdef _WIN32
    SetEnvironmentVariableW(L"APPDATA", path.c_str());
#else
    setenv("APPDATA", path.c_str(), 1);
#endif
}

double microsecondsPerCall(int calls, const std::function<void()>& call)
{
    const auto start = Clock::now();
    for (int i = 0; i < calls; ++i)
        call();
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count() / calls;
}

double millisecondsOnce(const std::function<void()>& call)
{
    const auto start = Clock::now();
    call();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

} // namespace

int main()
{
    std::error_code error;
    const fs::path root = fs::temp_directory_path() / "ktr-editor-timing";
    fs::remove_all(root, error);
    fs::create_directories(root);
    setAppData(root);
    ktr::ui::iniSet("Info", "ShownVersion", "1.9.7");
    ktr::ui::storeHeight(720);

    Steinberg::IPtr<ktr::Controller> controller = Steinberg::owned(new ktr::Controller());
    controller->initialize(nullptr);
    QuietHost host;

    std::printf("settings (per call)\n");
    std::printf("  settingsFolder              %8.1f us\n",
                microsecondsPerCall(2000, [] { ktr::ui::settingsFolder(); }));
    std::printf("  iniGet (folder + read)      %8.1f us\n",
                microsecondsPerCall(2000, [] { ktr::ui::iniGet("Info", "ShownVersion"); }));
    std::printf("  readStoredHeight            %8.1f us\n",
                microsecondsPerCall(2000, [] { ktr::ui::readStoredHeight(); }));
    std::printf("  iniSet (read, write, move)  %8.1f us\n",
                microsecondsPerCall(500, [] { ktr::ui::iniSet("Window", "Height", "720"); }));
    {
        controller->editorHeight = 0;
        ktr::ui::EditorUi ui(controller.get(), &host);
        ui.setWindowHeight(1018, false);
        std::printf("  toggleSection, no editor height (reads the file) %8.1f us\n",
                    microsecondsPerCall(2000, [&] { ui.toggleSection(0); }));
    }

    std::printf("full-frame paint (ms)\n");
    ktr::Canvas canvas;
    for (const float scale : {1.0f, 1.5f, 2.0f}) {
        for (const int height : {1018, 600}) {
            ktr::ui::EditorUi ui(controller.get(), &host);
            ui.setWindowHeight(height, false);
            canvas.resize(ktr::ui::kEditorWidth, height, scale);
            const double first = millisecondsOnce([&] { ui.paint(canvas); });
            const double warm = microsecondsPerCall(30, [&] { ui.paint(canvas); }) / 1000.0;
            // The frame-sized fills set the coverage grid's size: one float per
            // pixel of their box, plus two columns.
            const std::size_t pixels = static_cast<std::size_t>(canvas.pixelWidth()) * canvas.pixelHeight();
            const std::size_t grid = static_cast<std::size_t>(canvas.pixelWidth() + 2) * canvas.pixelHeight();
            std::printf("  614 x %4d scale %.1f: first %7.2f  warm %7.2f   pixels %6zu KiB  coverage grid %6zu KiB\n",
                        height, scale, first, warm, pixels * 4 / 1024, grid * sizeof(float) / 1024);
        }
    }

    {
        ktr::ui::EditorUi ui(controller.get(), &host);
        ui.setWindowHeight(1018, false);
        canvas.resize(ktr::ui::kEditorWidth, 1018, 1.0f);
        ui.onMouseDown(49, 159, false);
        int y = 159;
        const int moves = 300;
        const double perMove = microsecondsPerCall(moves, [&] {
            y = y >= 255 ? 159 : y + 1;
            ui.onMouseMove(49, y);
            ui.paint(canvas);
        });
        ui.onMouseUp(49, y);
        std::printf("drag at 614 x 1018 scale 1: %.0f repaints per second\n", 1e6 / perMove);
    }

    std::printf("overlays at 614 x 600 scale 1 (ms)\n");
    {
        ktr::ui::EditorUi ui(controller.get(), &host);
        ui.setWindowHeight(600, false);
        canvas.resize(ktr::ui::kEditorWidth, 600, 1.0f);
        std::vector<ktr::ui::MenuItem> rows(900);
        for (int i = 0; i < 900; ++i) {
            rows[i].label = "Shellac transfer, take " + std::to_string(i);
            rows[i].id = 100 + i;
        }
        std::printf("  openMenu, 900 labels measured   %8.3f\n", microsecondsPerCall(50, [&] {
                        ui.openMenu(62, 73, 276, rows, nullptr);
                    }) / 1000.0);
        ui.menu.scroll = 48 * 200;
        ui.paint(canvas);
        std::printf("  paint with a 900-row menu open  %8.3f\n",
                    microsecondsPerCall(30, [&] { ui.paint(canvas); }) / 1000.0);
        ui.menu = ktr::ui::PopupMenu{};
        ui.beginTextEntry(0);
        ui.insertText(U"7.25");
        std::printf("  paint while typing              %8.3f\n",
                    microsecondsPerCall(30, [&] { ui.paint(canvas); }) / 1000.0);
        ui.endTextEntry(false);
        ui.aboutOpen = true;
        std::printf("  paint with About open           %8.3f\n",
                    microsecondsPerCall(30, [&] { ui.paint(canvas); }) / 1000.0);
    }

    std::printf("presets\n");
    for (const int count : {900, 5000}) {
        const fs::path folder = ktr::ui::presetFolder();
        fs::remove_all(folder, error);
        fs::create_directories(folder);
        for (int i = 0; i < count; ++i) {
            // Mixed case and Latin-1 letters, so the sort folds.
            const std::string name = (i % 3 == 0 ? "\xC3\x84 take " : i % 3 == 1 ? "b take " : "A take ") +
                                     std::to_string((i * 7919) % count);
            std::ofstream(folder / ktr::ui::utf8ToPath(name + ".tqpreset"), std::ios::binary);
        }
        std::vector<std::string> names;
        std::printf("  listPresets, %4d files          %8.2f ms\n", count,
                    microsecondsPerCall(5, [&] { names = ktr::ui::listPresets(); }) / 1000.0);
        std::printf("  sort of %4d names               %8.2f ms\n", count, microsecondsPerCall(5, [&] {
                        std::vector<std::string> copy = names;
                        ktr::ui::sortPresetNames(copy);
                    }) / 1000.0);
    }
    {
        ktr::ui::EditorUi ui(controller.get(), &host);
        std::printf("  save (temporary file + rename)  %8.1f us\n",
                    microsecondsPerCall(200, [&] { ui.savePreset("Timing", false); }));
        std::printf("  load                            %8.1f us\n",
                    microsecondsPerCall(200, [&] { ui.loadPreset("Timing"); }));
    }

    std::printf("memory: glyph cache %zu entries", ktr::glyphCacheSize());
#ifndef _WIN32
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf(", peak resident %ld KiB", usage.ru_maxrss);
#endif
    std::printf("\n");

    controller->terminate();
    fs::remove_all(root, error);
    return 0;
}
