/*
 * Reads and rewrites a small INI file as a list of lines. Both readers and the writer start with
 * readLines and follow the section headers to know which lines concern them. iniSetIn changes or
 * adds one line and hands the list to writeLines, so the other lines keep their text and order.
 * The forms without a path look up settingsFile() on each call. There is no lock here: two writers
 * at once can lose one of the changes.
 */
#include "editor/settings_file.h"

#include "editor/file_bytes.h"
#include "editor/platform/file_system.h"
#include "editor/settings_folder.h"
#include "text/number_text.h"

#include <fstream>
#include <iterator>
#include <vector>

namespace ktr::ui {

namespace fs = std::filesystem;

namespace {

// Missing and Unreadable are kept apart for iniSetIn, which creates a missing file but must not
// overwrite one it failed to read. The readers treat both as "no value".
enum class ReadResult { Missing, Read, Unreadable };

ReadResult readLines(const fs::path& file, std::vector<std::string>& lines)
{
    lines.clear();
    std::string bytes;
    if (!readFileBytes(file, bytes)) {
        if (!platform::pathExists(file))
            return ReadResult::Missing;
        return ReadResult::Unreadable;
    }
    std::size_t start = 0;
    // "a=1\r\nb=2" gives "a=1" and "b=2". A final LF adds no empty line, because start has then
    // reached the end.
    while (start < bytes.size()) {
        std::size_t end = bytes.find('\n', start);
        const std::size_t next = end == std::string::npos ? bytes.size() : end + 1;
        if (end == std::string::npos)
            end = bytes.size();
        std::size_t length = end - start;
        // The length test keeps the look back inside this line; on an empty first line, end - 1
        // would lie before the buffer.
        if (length > 0 && bytes[end - 1] == '\r')
            --length;
        lines.emplace_back(bytes, start, length);
        start = next;
    }
    return ReadResult::Read;
}

bool isHeader(const std::string& line)
{
    return !line.empty() && line.front() == '[';
}

bool startsWith(std::string_view line, std::string_view prefix)
{
    return line.substr(0, prefix.size()) == prefix;
}

std::string headerOf(std::string_view section)
{
    std::string header = "[";
    header += section;
    header += "]";
    return header;
}

// The whole file again with CR LF line ends; an interrupted write never
// leaves a truncated file.
void writeLines(const fs::path& file, const std::vector<std::string>& lines)
{
    std::string bytes;
    for (const std::string& line : lines) {
        bytes += line;
        bytes += "\r\n";
    }
    replaceFileBytes(file, bytes);
}

} // namespace

std::string iniGetIn(const fs::path& file, std::string_view section, std::string_view key)
{
    std::vector<std::string> lines;
    if (readLines(file, lines) != ReadResult::Read)
        return {};
    const std::string header = headerOf(section);
    std::string prefix(key);
    // With the '=' in the prefix, the key "Height" does not match a line such as "HeightMax=3".
    prefix += '=';
    bool inSection = false;
    for (const std::string& line : lines) {
        // Each header sets the flag afresh, so leaving the section turns matching off and a later
        // one of the same name turns it on again.
        if (isHeader(line))
            inSection = line == header;
        else if (inSection && startsWith(line, prefix))
            return line.substr(prefix.size());
    }
    return {};
}

void iniSetIn(const fs::path& file, std::string_view section, std::string_view key, std::string_view value)
{
    std::vector<std::string> lines;
    if (readLines(file, lines) == ReadResult::Unreadable)
        return;  // rewriting it would lose every other key
    const std::string header = headerOf(section);
    std::string prefix(key);
    prefix += '=';
    const std::string entry = prefix + std::string(value);

    bool inSection = false;
    bool found = false;
    bool replaced = false;
    std::size_t insertAt = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (isHeader(line)) {
            // The next header ends the section without a match, so the entry goes right before it.
            // For "[Window]", "A=1", "[Other]" insertAt is 2. Blank lines before that header count
            // as part of the section.
            if (inSection) {
                insertAt = i;
                break;
            }
            inSection = line == header;
            if (inSection) {
                found = true;
                insertAt = i + 1;
            }
        } else if (inSection) {
            if (startsWith(line, prefix)) {
                lines[i] = entry;
                replaced = true;
                break;
            }
            insertAt = i + 1;
        }
    }
    if (!replaced) {
        if (found) {
            lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(insertAt), entry);
        } else {
            // Puts a blank line before the new section unless one is there already; an empty file
            // starts with the header itself.
            if (!lines.empty() && !lines.back().empty())
                lines.emplace_back();
            lines.push_back(header);
            lines.push_back(entry);
        }
    }
    // The folder must exist before the write, which creates the file when it was missing.
    platform::createDirectories(file.parent_path());
    writeLines(file, lines);
}

std::int32_t readStoredHeightIn(const fs::path& file)
{
    std::vector<std::string> lines;
    if (readLines(file, lines) != ReadResult::Read)
        return 0;
    bool inSection = false;
    for (const std::string& line : lines) {
        if (isHeader(line)) {
            inSection = line == "[Window]";
            continue;
        }
        // An unusable value does not end the search: "Height=50" followed by "Height=640.7"
        // returns 640.
        if (!inSection || line.size() < 7 || !startsWith(line, "Height="))
            continue;
        std::size_t position = 7;
        double value = 0.0;
        if (parseNumber(line, position, value) && value >= 200.0 && value <= 4000.0)
            return static_cast<std::int32_t>(value);
    }
    return 0;
}

std::string iniGet(std::string_view section, std::string_view key)
{
    return iniGetIn(settingsFile(), section, key);
}

void iniSet(std::string_view section, std::string_view key, std::string_view value)
{
    iniSetIn(settingsFile(), section, key, value);
}

std::int32_t readStoredHeight()
{
    return readStoredHeightIn(settingsFile());
}

// Writes the height unchecked; one outside 200 to 4000 reads back as 0.
void storeHeight(std::int32_t height)
{
    iniSet("Window", "Height", std::to_string(height));
}

} // namespace ktr::ui
