// tessaloom-host: the project's offline VST 3 host.
//
//   tessaloom-host info <bundle>
//       the factory's vendor and classes, the parameters, latency and tail
//   tessaloom-host render <bundle> <in.wav> <out.wav> [options]
//       --block N          host block size (default 512)
//       --double           64-bit samples
//       --param K=V        normalized value V for parameter K (id or title)
//       --no-align         keep the plug-in's latency in the output
//   tessaloom-host example <out.wav> [--rate R] [--channels C] [--seconds S]
//       writes the generated example recording
//   tessaloom-host state <bundle>
//       saves both states, restores them into new instances, saves again
//       and compares the bytes
//   tessaloom-host editor <bundle> [--height H] [--shots DIR] (Windows)
//       opens the editor in a host window, resizes it to H, saves the frame
//       read back from the window as DIR/editor-614xH.png, and prints the
//       time of one paint with its copy to the screen and the memory of
//       the open view
//
// It loads the bundle as a DAW does (module entry and factory) and never
// links the plug-in's code.

#include "tools/host/editor_session.h"
#include "tools/host/example_signal.h"
#include "tools/host/module_loader.h"
#include "tools/host/offline_render.h"
#include "tools/host/plugin_instance.h"
#include "tools/host/png_writer.h"
#include "tools/host/utf8_path.h"
#include "tools/host/wav_file.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

using namespace ktr::host;
using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// Returns 2 so that a command can end with "return usage()"; failures after the arguments were
// accepted return 1.
int usage()
{
    std::fprintf(stderr,
                 "usage: tessaloom-host info <bundle>\n"
                 "       tessaloom-host render <bundle> <in.wav> <out.wav> [--block N] [--double]"
                 " [--param K=V]... [--no-align]\n"
                 "       tessaloom-host example <out.wav> [--rate R] [--channels C] [--seconds S]\n"
                 "       tessaloom-host state <bundle>\n"
                 "       tessaloom-host editor <bundle> [--height H] [--shots DIR]\n");
    return 2;
}

// A class id as hosts show it: the four words in hexadecimal, whatever the
// platform's byte layout.
std::string idString(const TUID id)
{
    // 32 hexadecimal digits and the terminating zero.
    char text[33];
    FUID::fromTUID(id).toString(text);
    return text;
}

// Two digits per byte, high half first: 0xAF becomes "AF". With n = 0 the result is empty.
std::string hex(const unsigned char* p, size_t n)
{
    static const char* digits = "0123456789ABCDEF";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        s += digits[p[i] >> 4];
        s += digits[p[i] & 15];
    }
    return s;
}

// Prints the reason itself when loading fails, so callers only test for null and return 1.
std::unique_ptr<LoadedModule> loadOrSay(const std::string& bundle)
{
    std::string error;
    auto module = LoadedModule::load(bundle, error);
    if (!module)
        std::fprintf(stderr, "error: %s\n", error.c_str());
    return module;
}

// The module is declared before everything obtained from it. Locals are destroyed in reverse
// order, so the plug-in instance and the factory pointers go while the library is still loaded.
// The other commands rely on the same order.
int info(const std::string& bundle)
{
    auto module = loadOrSay(bundle);
    if (!module)
        return 1;
    IPluginFactory* factory = module->factory();
    PFactoryInfo fi;
    factory->getFactoryInfo(&fi);
    std::printf("module: %s\n", module->binaryPath().c_str());
    std::printf("vendor: \"%s\" url: \"%s\" email: \"%s\" flags: %d\n", fi.vendor, fi.url, fi.email, fi.flags);
    // Queries the factory for the newer interface and is null when it has none. The class details
    // below come only through it, while the count comes from the basic factory.
    FUnknownPtr<IPluginFactory2> factory2(factory);
    const int32 count = factory->countClasses();
    std::printf("classes: %d\n", count);
    for (int32 i = 0; i < count; ++i) {
        PClassInfo2 ci;
        if (factory2 && factory2->getClassInfo2(i, &ci) == kResultOk) {
            std::printf("class %d: name \"%s\" category \"%s\" subCategories \"%s\" vendor \"%s\" version \"%s\" "
                        "sdk \"%s\" flags %u cardinality %d cid %s\n",
                        i, ci.name, ci.category, ci.subCategories, ci.vendor, ci.version, ci.sdkVersion,
                        ci.classFlags, ci.cardinality, idString(ci.cid).c_str());
        }
    }
    std::string error;
    auto plugin = PluginInstance::create(factory, error);
    if (!plugin) {
        std::fprintf(stderr, "error: %s\n", error.c_str());
        return 1;
    }
    TUID controllerCid;
    plugin->component()->getControllerClassId(controllerCid);
    std::printf("controller class: %s\n", idString(controllerCid).c_str());
    const auto params = plugin->parameters();
    std::printf("parameters: %zu\n", params.size());
    for (const ParameterInfo& p : params) {
        // 17 significant digits are enough to get the exact double back from the printed default.
        std::printf("param %u: \"%s\" units \"%s\" steps %d default %.17g \"%s\" flags %d\n", p.id,
                    toUtf8(p.title).c_str(), toUtf8(p.units).c_str(), p.stepCount, p.defaultNormalizedValue,
                    plugin->valueText(p.id, p.defaultNormalizedValue).c_str(), p.flags);
    }
    std::printf("latency: %u\n", plugin->processor()->getLatencySamples());
    std::printf("tail: %u\n", plugin->processor()->getTailSamples());
    return 0;
}

// Works in the order of what can fail cheaply: arguments, input file, module, instance, parameter
// names. The output file is written only after the whole recording has been processed.
int render(int argc, char** argv)
{
    if (argc < 5)
        return usage();
    const std::string bundle = argv[2], inPath = argv[3], outPath = argv[4];
    RenderOptions options;
    std::vector<std::pair<std::string, double>> named;
    for (int i = 5; i < argc; ++i) {
        std::string a = argv[i];
        // An option that needs a value matches only when another argument follows; as the last
        // argument it falls through to usage().
        if (a == "--block" && i + 1 < argc)
            options.blockSize = std::atoi(argv[++i]);
        else if (a == "--double")
            options.symbolicSampleSize = kSample64;
        else if (a == "--no-align")
            options.alignToLatency = false;
        else if (a == "--param" && i + 1 < argc) {
            std::string kv = argv[++i];
            // Splits at the last '=', so a title may contain one itself: "A=B=0.5" gives the key
            // "A=B" and the value 0.5. atof turns text that is not a number into 0.
            size_t eq = kv.rfind('=');
            if (eq == std::string::npos)
                return usage();
            named.emplace_back(kv.substr(0, eq), std::atof(kv.c_str() + eq + 1));
        } else
            return usage();
    }
    AudioFile input;
    std::string error;
    // The input is read before the bundle is loaded, so an unreadable file ends the command
    // without running any plug-in code.
    if (!readWav(inPath, input, error)) {
        std::fprintf(stderr, "error: %s\n", error.c_str());
        return 1;
    }
    auto module = loadOrSay(bundle);
    if (!module)
        return 1;
    auto plugin = PluginInstance::create(module->factory(), error);
    if (!plugin) {
        std::fprintf(stderr, "error: %s\n", error.c_str());
        return 1;
    }
    // Names can be resolved only now, because the ids and titles come from the live instance. One
    // unknown name stops the run before any audio is processed.
    for (const auto& [key, value] : named) {
        ParamID id = 0;
        if (!plugin->findParameter(key, id)) {
            std::fprintf(stderr, "error: no parameter \"%s\"\n", key.c_str());
            return 1;
        }
        options.parameters.emplace_back(id, value);
    }
    RenderResult result;
    // Argument-dependent lookup finds ktr::host::render through the types of the arguments. The
    // local render(int, char**) hides the name that the using directive brings in.
    if (!render(*plugin, input, options, result, error)) {
        std::fprintf(stderr, "error: %s\n", error.c_str());
        return 1;
    }
    if (!writeWav(outPath, result.output, error)) {
        std::fprintf(stderr, "error: %s\n", error.c_str());
        return 1;
    }
    // Length of the input alone; the extra frames fed in to make up for latency are not counted
    // here.
    const double duration = static_cast<double>(input.frames()) / input.sampleRate;
    std::printf("rendered %.2f s, %zu channel(s) at %.0f Hz in blocks of %d\n", duration, input.channels.size(),
                input.sampleRate, options.blockSize);
    std::printf("latency: %u samples (%s)\n", result.latency,
                options.alignToLatency ? "output aligned" : "kept in the output");
    std::printf("real-time factor: %.1fx (%.3f s of processing)\n", result.realTimeFactor, result.seconds);
    std::printf("cpu: %.3f s of all threads while processing\n", result.cpuSeconds);
    std::printf("output: %s\n", outPath.c_str());
    return 0;
}

// Options come in name and value pairs after the output path, hence the step of two.
int example(int argc, char** argv)
{
    if (argc < 3)
        return usage();
    double rate = 44100.0, seconds = 4.0;
    int channels = 2;
    for (int i = 3; i + 1 < argc; i += 2) {
        std::string a = argv[i];
        if (a == "--rate")
            rate = std::atof(argv[i + 1]);
        else if (a == "--channels")
            channels = std::atoi(argv[i + 1]);
        else if (a == "--seconds")
            seconds = std::atof(argv[i + 1]);
        else
            return usage();
    }
    // The ranges are tested in the positive and then negated, so that a NaN from atof, which fails
    // every comparison, is refused too. The upper limits bound the memory the recording takes.
    if (!(rate >= 8000.0 && rate <= 384000.0) || channels < 1 || channels > 8 || !(seconds > 0.0 && seconds <= 600.0))
        return usage();
    std::string error;
    if (!writeWav(argv[2], makeExampleRecording(rate, channels, seconds), error)) {
        std::fprintf(stderr, "error: %s\n", error.c_str());
        return 1;
    }
    std::printf("example: %s (%.1f s, %d channel(s), %.0f Hz)\n", argv[2], seconds, channels, rate);
    return 0;
}

// Tests a round trip: the state of a fresh instance is loaded into a second one, read back from
// there and compared byte for byte. Processor and controller are checked separately, and the exit
// code is 0 only if neither check failed.
int state(const std::string& bundle)
{
    auto module = loadOrSay(bundle);
    if (!module)
        return 1;
    std::string error;
    auto first = PluginInstance::create(module->factory(), error);
    // Tried only when the first instance exists, so error still holds the message of the first
    // failure.
    auto second = first ? PluginInstance::create(module->factory(), error) : nullptr;
    if (!first || !second) {
        std::fprintf(stderr, "error: %s\n", error.c_str());
        return 1;
    }
    int failures = 0;
    Bytes saved, restored;
    // The calls run left to right and stop at the first that fails; a failed save, restore or
    // second save counts as one failure.
    if (first->getProcessorState(saved) && second->setProcessorState(saved) && second->getProcessorState(restored)) {
        std::printf("processor state: %zu bytes %s\n", saved.size(), hex(saved.data(), saved.size()).c_str());
        std::printf("processor state restored: %s\n", saved == restored ? "identical" : "DIFFERENT");
        // The comparison adds 1 when the bytes differ and 0 when they match.
        failures += saved != restored;
    } else {
        std::printf("processor state: not available\n");
        ++failures;
    }
    // A plug-in without a controller skips this half, which is not counted as a failure.
    if (first->controller() != nullptr) {
        if (first->getControllerState(saved) && second->setControllerState(saved) &&
            second->getControllerState(restored)) {
            std::printf("controller state: %zu bytes %s\n", saved.size(), hex(saved.data(), saved.size()).c_str());
            std::printf("controller state restored: %s\n", saved == restored ? "identical" : "DIFFERENT");
            failures += saved != restored;
        } else {
            std::printf("controller state: not available\n");
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}

#ifdef _WIN32
// Opens one view, resizes it, saves its picture, times its painting, then opens a second view
// beside it to compare memory. The order matters: each memory reading must be taken before later
// steps allocate anything that does not belong to the view.
int editor(int argc, char** argv)
{
    if (argc < 3)
        return usage();
    const std::string bundle = argv[2];
    // 0 means that the view keeps the size it opened with.
    int height = 0;
    std::string shots = ".";
    for (int i = 3; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        if (a == "--height")
            height = std::atoi(argv[i + 1]);
        else if (a == "--shots")
            shots = argv[i + 1];
        else
            return usage();
    }
    auto module = loadOrSay(bundle);
    if (!module)
        return 1;
    std::string error;
    auto plugin = PluginInstance::create(module->factory(), error);
    if (!plugin) {
        std::fprintf(stderr, "error: %s\n", error.c_str());
        return 1;
    }
    // Taken after the plug-in instance exists, so the difference to the later reading covers the
    // view and its window but not the module or the processor.
    const std::uint64_t memoryBefore = processPrivateBytes();
    auto session = EditorSession::open(plugin->controller(), error);
    if (!session) {
        std::fprintf(stderr, "error: %s\n", error.c_str());
        return 1;
    }
    Steinberg::ViewRect size;
    session->view()->getSize(&size);
    std::printf("view size: %d %d %d %d\n", size.left, size.top, size.right, size.bottom);
    session->attach();
    std::printf("attached: %d child window(s)\n", session->childCount());
    // The steps below work on session->child(), the first child window, so exactly one is required
    // before going on.
    if (session->childCount() != 1)
        return 1;
    if (height > 0)
        session->hostResize(height);
    // Read back after the resize instead of assuming the requested height, since the view may
    // constrain it.
    const SIZE client = session->childClientSize();
    std::printf("editor client: %ld x %ld\n", client.cx, client.cy);
    // Read before the pixel buffer is allocated, which would otherwise be counted as memory of the
    // view.
    const std::uint64_t memoryOpen = processPrivateBytes();

    std::vector<std::uint32_t> pixels;
    int w = 0, h = 0;
    if (!session->readBack(pixels, w, h)) {
        std::fprintf(stderr, "error: cannot read the window's pixels back\n");
        return 1;
    }
    // The error code keeps create_directories from throwing. If the folder could not be made,
    // writing the PNG fails below and reports it.
    std::error_code ignored;
    std::filesystem::create_directories(utf8Path(shots), ignored);
    // Named after the size actually read back: 614 by 700 pixels give "editor-614x700.png".
    const std::string png = shots + "/editor-" + std::to_string(w) + "x" + std::to_string(h) + ".png";
    if (!writePng(png, pixels, w, h)) {
        std::fprintf(stderr, "error: cannot write %s\n", png.c_str());
        return 1;
    }
    std::printf("frame: %s\n", png.c_str());

    // One whole repaint: the model's paint into the canvas and its copy to the screen.
    constexpr int kFrames = 20;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kFrames; ++i) {
        // Marks the whole client area as dirty. Without this UpdateWindow would have nothing to
        // paint; with it, UpdateWindow sends WM_PAINT directly and returns when the painting is
        // done, so the loop times real frames.
        InvalidateRect(session->child(), nullptr, FALSE);
        UpdateWindow(session->child());
    }
    // Total time of all frames; the printout divides it, so 50 ms over 20 frames reads as 2.50 ms.
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    std::printf("paint + copy: %.2f ms per frame at %d x %d (%d frames)\n", ms / kFrames, w, h, kFrames);
    // A second view on the same controller: the process-wide font caches
    // exist by now, so this is what each further open view costs.
    const std::uint64_t memorySecondBefore = processPrivateBytes();
    // Starts equal to the reading before, so that a second view that fails to open gives a
    // difference of 0.
    std::uint64_t memorySecondOpen = memorySecondBefore;
    // The second session lives only inside this block, so its memory must be read here, before it
    // is destroyed. The first view stays open meanwhile.
    if (auto second = EditorSession::open(plugin->controller(), error)) {
        second->attach();
        if (height > 0)
            second->hostResize(height);
        memorySecondOpen = processPrivateBytes();
    }
    // When memory shrank, the unsigned difference wraps around, and the signed cast makes it
    // negative again: from 4096 to 2048 bytes gives -2.0 KiB.
    const auto kib = [](std::uint64_t from, std::uint64_t to) {
        return static_cast<double>(static_cast<std::int64_t>(to - from)) / 1024.0;
    };
    std::printf("memory of the first open view: %.0f KiB (with the process-wide font caches)\n",
                kib(memoryBefore, memoryOpen));
    std::printf("memory per further open view: %.0f KiB\n", kib(memorySecondBefore, memorySecondOpen));

    // The handle is kept from before the removal, because afterwards there should be no child left
    // to ask for. IsWindow then tells whether the view destroyed its window, and the exit code
    // follows from that.
    const HWND child = session->child();
    session->remove();
    std::printf("removed: %s\n", IsWindow(child) ? "window still there" : "window gone");
    return IsWindow(child) ? 1 : 0;
}
#else
// Same signature as the Windows version, so main() can dispatch the command without a platform
// check.
int editor(int, char**)
{
    std::fprintf(stderr, "error: the editor needs a Windows window system (run the Windows build)\n");
    return 1;
}
#endif

} // namespace

// info and state take exactly one argument, which is checked here; the other commands check their
// own counts and options. Whatever matches no command ends in usage().
int main(int argc, char** argv)
{
    if (argc < 2)
        return usage();
    const std::string command = argv[1];
    if (command == "info" && argc == 3)
        return info(argv[2]);
    if (command == "render")
        return render(argc, argv);
    if (command == "example")
        return example(argc, argv);
    if (command == "state" && argc == 3)
        return state(argv[2]);
    if (command == "editor")
        return editor(argc, argv);
    return usage();
}
