/*
 * Cleans text into preset names, compares names and builds the sorted list of saved presets.
 * Comparison and sorting both go through folded, which turns UTF-8 into lowercased code points, so
 * equality and order agree with each other. sanitizePresetName passes the part before the first
 * dot to isDeviceName. No state is kept between calls: listPresets reads the folder each time.
 */
#include "editor/preset_names.h"

#include "editor/preset_files.h"
#include "editor/settings_folder.h"
#include "editor/ui_records.h"
#include "plugin/parameters/parameter_table.h"
#include "text/text_encoding.h"

#include <algorithm>
#include <filesystem>
#include <numeric>
#include <system_error>

namespace ktr::ui {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kPresetExtension = ".tqpreset";

std::u32string folded(std::string_view name)
{
    std::u32string text = utf8ToUtf32(name);
    for (char32_t& c : text)
        c = latin1Lower(c);
    return text;
}

bool isForbidden(char32_t c)
{
    return c < 32 || c == U'\\' || c == U'/' || c == U':' || c == U'*' || c == U'?' || c == U'"' || c == U'<' ||
           c == U'>' || c == U'|';
}

char32_t asciiUpper(char32_t c)
{
    // ASCII letters are enough here, because the device names it is used for hold no others.
    return c >= U'a' && c <= U'z' ? c - 32 : c;
}

} // namespace

bool isPresetParameter(int id)
{
    // The range test lets callers pass any int; an id outside the table gives false.
    return id >= 0 && id < kParamCount && id != kParamClickType && id != kParamInvertOutput && id != kParamBypass;
}

char32_t latin1Lower(char32_t c)
{
    // U+00C9 becomes U+00E9, for example. U+00D7 is the multiplication sign, and adding 32 would
    // turn it into the division sign U+00F7.
    if ((c >= U'A' && c <= U'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7))
        return c + 32;
    return c;
}

bool presetNameLess(std::string_view a, std::string_view b)
{
    return folded(a) < folded(b);
}

bool presetNamesEqual(std::string_view a, std::string_view b)
{
    return folded(a) == folded(b);
}

bool isDeviceName(std::u32string_view stem)
{
    while (!stem.empty() && stem.back() == U' ')
        stem.remove_suffix(1);
    std::u32string upper(stem);
    std::transform(upper.begin(), upper.end(), upper.begin(), asciiUpper);
    if (upper == U"CON" || upper == U"PRN" || upper == U"AUX" || upper == U"NUL" || upper == U"CONIN$" ||
        upper == U"CONOUT$")
        return true;
    // Exactly four characters are needed, so "COM10" is an ordinary name.
    if (upper.size() != 4 || (upper.compare(0, 3, U"COM") != 0 && upper.compare(0, 3, U"LPT") != 0))
        return false;
    const char32_t n = upper[3];
    // The superscripts one, two and three are not neighbours in Latin-1, hence three separate
    // tests.
    return (n >= U'0' && n <= U'9') || n == 0xB9 || n == 0xB2 || n == 0xB3;
}

// Forbidden characters are replaced one for one, so "a/b" becomes "a_b". Text of nothing but
// spaces and dots comes back empty, which callers must expect.
std::string sanitizePresetName(const std::u32string& input)
{
    std::u32string text = input;
    for (char32_t& c : text)
        if (isForbidden(c))
            c = U'_';
    const auto tidy = [&text] {
        while (!text.empty() && (text.back() == U' ' || text.back() == U'.'))
            text.pop_back();
        const std::size_t lead = text.find_first_not_of(U' ');
        text.erase(0, lead == std::u32string::npos ? text.size() : lead);
        // Without a dot the whole text is the stem. Empty text gives an empty stem, which is no
        // device name.
        const std::size_t stemEnd = std::min(text.find(U'.'), text.size());
        if (isDeviceName(std::u32string_view(text).substr(0, stemEnd))) {
            std::size_t end = stemEnd;
            // The '_' goes directly after the name, before any spaces: "CON .txt" becomes "CON_
            // .txt". Put after the spaces it would leave the stem "CON _".
            while (end > 0 && text[end - 1] == U' ')
                --end;
            text.insert(end, 1, U'_');
        }
    };
    tidy();
    if (text.size() > static_cast<std::size_t>(kPresetNameMaxLength)) {
        text.resize(kPresetNameMaxLength);
        // The cut can leave trailing spaces or dots, or a bare device name
        // ("CON" and spaces): tidy again, which keeps it short.
        tidy();
    }
    return utf32ToUtf8(text);
}

void sortPresetNames(std::vector<std::string>& names)
{
    // Fold each name once rather than on every comparison.
    std::vector<std::u32string> keys(names.size());
    for (std::size_t i = 0; i < names.size(); ++i)
        keys[i] = folded(names[i]);
    std::vector<std::size_t> order(names.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    // Sorts indices instead of the strings, so keys and names stay lined up. Being stable, it
    // keeps names that fold alike in the order they came in.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
    std::vector<std::string> sorted;
    sorted.reserve(names.size());
    for (const std::size_t i : order)
        sorted.push_back(std::move(names[i]));
    names = std::move(sorted);
}

std::vector<std::string> listPresets()
{
    std::vector<std::string> names;
    std::error_code ec;
    fs::directory_iterator it(presetFolder(), ec);
    // The error_code forms do not throw on a file system error: a folder that cannot be opened
    // gives an empty list, and a failure midway keeps the names found so far.
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        // Separate from ec, so an entry whose type cannot be read is skipped without ending the
        // loop.
        std::error_code typeError;
        if (!it->is_regular_file(typeError))
            continue;
        std::string name = pathToUtf8(it->path().filename());
        // Drops a file called just ".tqpreset", which would have an empty name, and keeps the
        // subtraction below from wrapping.
        if (name.size() <= kPresetExtension.size())
            continue;
        std::string tail = name.substr(name.size() - kPresetExtension.size());
        // Only the copied tail is lowercased: "Lead.TQPRESET" matches and is listed as "Lead".
        std::transform(tail.begin(), tail.end(), tail.begin(),
                       [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
        if (tail != kPresetExtension)
            continue;
        name.resize(name.size() - kPresetExtension.size());
        names.push_back(std::move(name));
    }
    sortPresetNames(names);
    return names;
}

} // namespace ktr::ui
