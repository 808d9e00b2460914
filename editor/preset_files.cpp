/*
 * Turns the controller's preset parameters into text and reads such text back, and maps preset
 * names to paths in the preset folder. Writing and reading share the parameter titles as keys and
 * the same isPresetParameter filter, so the order of lines in a file does not matter to the
 * reader. Reading first gathers every usable line, then looks up each parameter under its present
 * and older keys, and last applies the version rules to what was found. Nothing here opens a file
 * or sets a parameter: callers pass the bytes in and get text, paths or arrays back.
 */
#include "editor/preset_files.h"

#include "editor/platform/file_system.h"
#include "editor/preset_names.h"
#include "editor/settings_folder.h"
#include "plugin/controller.h"
#include "plugin/state/parameter_migration.h"
#include "text/number_text.h"
#include "text/text_encoding.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace ktr::ui {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kHeader = "TessaloomVQ preset ";
constexpr std::string_view kOlderHeader = "Tessaloom VQ preset ";
constexpr std::string_view kCurrentPrefix = "Noise Reduction ";
constexpr std::string_view kOlderPrefix = "Noise Mitigation ";

bool forbiddenUnit(char16_t c)
{
    return c < 32 || c == u'\\' || c == u'/' || c == u':' || c == u'*' || c == u'?' || c == u'"' || c == u'<' ||
           c == u'>' || c == u'|';
}

// Applies the shared version rules to the values a file held, and to no other.
class FoundValues final : public ParameterValueAccess {
public:
    // Holds references to the caller's arrays, so the object must not outlive them.
    FoundValues(const bool (&found)[kParamCount], double (&values)[kParamCount]) : found_(found), values_(values) {}
    double value(ParamId id) const override { return values_[id]; }
    // A write for a parameter the file lacked is dropped, so a version rule cannot put a value
    // where found is false.
    void setValue(ParamId id, double v) override
    {
        if (found_[id])
            values_[id] = v;
    }

private:
    const bool (&found_)[kParamCount];
    double (&values_)[kParamCount];
};

// The key spellings older versions wrote for a parameter, besides its title.
std::vector<std::string> olderKeys(int id, const std::string& title)
{
    std::vector<std::string> keys;
    // These two spellings depend on the id alone, whatever the present title is.
    if (id == kParamNoiseReductionSmoothing)
        keys.emplace_back("Noise Mitigation Artifact Mitigation");
    if (id == kParamNoiseReductionWeighing)
        keys.emplace_back("Noise Mitigation Tonality-Noise Shift");
    // A title "Noise Reduction X" is also looked for as "Noise Mitigation X".
    if (title.compare(0, kCurrentPrefix.size(), kCurrentPrefix) == 0)
        keys.push_back(std::string(kOlderPrefix) + title.substr(kCurrentPrefix.size()));
    return keys;
}

} // namespace

fs::path utf8ToPath(std::string_view utf8)
{
#ifdef _WIN32
    // Windows would read a narrow string in the system code page, which garbles UTF-8, so the path
    // is built from wide text.
    return fs::path(utf8ToWide(utf8));
#else
    return fs::path(std::string(utf8));
#endif
}

fs::path presetFolder()
{
    const fs::path folder = settingsFolder() / "Presets";
    platform::createDirectories(folder);
    return folder;
}

std::optional<fs::path> presetPath(std::string_view name)
{
    const std::u16string units = utf8ToUtf16(name);
    if (units.empty() || std::any_of(units.begin(), units.end(), forbiddenUnit))
        return std::nullopt;
    // Windows reserves device names even with an extension, so "con.txt" is judged by "con".
    // Without a dot, find returns npos and the minimum takes the whole name.
    const std::size_t stemEnd = std::min(units.find(u'.'), units.size());
    std::u32string stem(units.begin(), units.begin() + static_cast<std::ptrdiff_t>(stemEnd));
    if (isDeviceName(stem))
        return std::nullopt;
    const fs::path folder = presetFolder();
    fs::path path = folder / utf8ToPath(std::string(name) + ".tqpreset");
    // Joining can replace the folder instead of extending it when the right side has a root, so
    // the result is compared as well as the name.
    if (path.parent_path() != folder)
        return std::nullopt;
    return path;
}

std::string presetKeyFor(Controller& controller, int id)
{
    Steinberg::Vst::ParameterInfo info{};
    // An unknown id gives an empty key, which readPresetValues skips.
    if (controller.getParameterInfoByTag(static_cast<Steinberg::Vst::ParamID>(id), info) != Steinberg::kResultOk)
        return {};
    std::u16string title;
    for (const Steinberg::Vst::TChar* c = info.title; *c != 0 && c < info.title + 128; ++c)
        title.push_back(static_cast<char16_t>(*c));
    return utf16ToUtf8(title);
}

std::string presetFileText(Controller& controller)
{
    std::string text = std::string(kHeader) + std::to_string(kPresetFileVersion) + "\n";
    for (int id = 0; id < kParamCount; ++id) {
        if (!isPresetParameter(id))
            continue;
        text += presetKeyFor(controller, id);
        text += '=';
        text += formatTrimmed(controller.getParamNormalized(static_cast<Steinberg::Vst::ParamID>(id)));
        text += '\n';
    }
    return text;
}

int presetFileVersion(std::string_view bytes)
{
    std::size_t pos = 0;
    // substr shortens itself to the bytes there are, so a file shorter than the header just fails
    // to match.
    if (bytes.substr(0, kHeader.size()) == kHeader)
        pos = kHeader.size();
    else if (bytes.substr(0, kOlderHeader.size()) == kOlderHeader)
        pos = kOlderHeader.size();
    else
        return 1;
    double version = 0;
    if (!parseNumber(bytes, pos, version))
        return 1;
    // Clamped as a double: a huge or NaN version must not reach an int.
    if (!(version >= 1))
        return 1;
    // The cast truncates after the limit: 2.7 becomes 2, and 9 becomes 4.
    return static_cast<int>(std::min(version, static_cast<double>(kPresetFileVersion)));
}

void readPresetValues(std::string_view bytes, const std::string (&keys)[kParamCount], bool (&found)[kParamCount],
                      double (&values)[kParamCount])
{
    // The keys are views into bytes, kept in file order so that the search below can take the
    // first match.
    std::vector<std::pair<std::string_view, double>> pairs;
    std::size_t start = 0;
    while (start < bytes.size()) {
        std::size_t end = bytes.find('\n', start);
        if (end == std::string_view::npos)
            end = bytes.size();
        std::string_view line = bytes.substr(start, end - start);
        // On a last line without a line feed this lands past the end, which stops the loop.
        start = end + 1;
        // Accepts files saved with CRLF line ends.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        // A line without '=' is passed over, which covers the header line too.
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos)
            continue;
        std::size_t pos = equals + 1;
        double v = 0;
        // A value that overflows to infinity or NaN counts as no value.
        if (parseNumber(line, pos, v) && std::isfinite(v))
            pairs.emplace_back(line.substr(0, equals), v);
    }
    for (int id = 0; id < kParamCount; ++id) {
        found[id] = false;
        if (!isPresetParameter(id) || keys[id].empty())
            continue;
        const std::vector<std::string> older = olderKeys(id, keys[id]);
        // File order decides, not spelling: if an older key with 0.2 stands above the present key
        // with 0.8, the value is 0.2. A parameter with no match keeps whatever the caller had in
        // values.
        for (const auto& [key, v] : pairs) {
            if (key == keys[id] || std::find(older.begin(), older.end(), key) != older.end()) {
                found[id] = true;
                values[id] = std::min(std::max(v, 0.0), 1.0);
                break;
            }
        }
    }
    // Migration comes last, on values already clamped, so a stored 1.7 reaches the rules as 1.
    FoundValues access(found, values);
    applyVersionRules(presetFileVersion(bytes), kParamCount, access);
}

} // namespace ktr::ui
