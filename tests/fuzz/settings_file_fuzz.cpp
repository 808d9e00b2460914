// settings.ini of any content: the stored height is none or a height the
// window takes; a key written reads back as written, and writing a second
// key keeps the first one and every line the writer did not touch.
//
// Input: three lines (section, key, value), then the file's bytes.

#include "editor/settings_file.h"
#include "tests/fuzz/fuzz_check.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace fs = std::filesystem;

namespace {

const fs::path& scratchFile()
{
    static const fs::path path = fs::path(scratchFolder("settings-fuzz")) / "settings.ini";
    return path;
}

std::string_view takeLine(std::string_view& rest)
{
    const std::size_t end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    return line;
}

// Text the file's line form can hold: no line end inside, and a key that
// does not open a section or hold the separator.
bool fits(std::string_view text)
{
    return text.find_first_of("\r\n") == std::string_view::npos;
}

void writeFile(std::string_view bytes)
{
    std::ofstream out(scratchFile(), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    const std::string section(takeLine(rest));
    const std::string key(takeLine(rest));
    const std::string value(takeLine(rest));
    writeFile(rest);
    const fs::path& file = scratchFile();

    const std::int32_t height = ktr::ui::readStoredHeightIn(file);
    FUZZ_CHECK(height == 0 || (height >= 200 && height <= 4000), "stored height %d", static_cast<int>(height));

    if (!fits(section) || !fits(key) || !fits(value) || key.find('=') != std::string::npos ||
        (!key.empty() && key[0] == '['))
        return 0;
    const std::string otherKey = key + "2";
    const std::string heightBefore = ktr::ui::iniGetIn(file, "Window", "Height");

    ktr::ui::iniSetIn(file, section, key, value);
    FUZZ_CHECK(ktr::ui::iniGetIn(file, section, key) == value, "[%s] %s=%s does not read back", section.c_str(),
               key.c_str(), value.c_str());
    ktr::ui::iniSetIn(file, section, otherKey, "x");
    FUZZ_CHECK(ktr::ui::iniGetIn(file, section, otherKey) == "x", "the second key does not read back");
    FUZZ_CHECK(ktr::ui::iniGetIn(file, section, key) == value, "writing a second key lost the first");
    if (section != "Window" || (key != "Height" && otherKey != "Height"))
        FUZZ_CHECK(ktr::ui::iniGetIn(file, "Window", "Height") == heightBefore, "an untouched key changed");
    return 0;
}
