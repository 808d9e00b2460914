/*
 * Finds the per-user folder, moves an older one into place and creates what is missing.
 * settingsFile goes through settingsFolder, so even asking for the file's path can rename, copy or
 * create folders. The rename step is a parameter, which lets a caller choose when copyTree takes
 * over.
 */
#include "editor/settings_folder.h"

#include "editor/platform/file_system.h"
#include "text/text_encoding.h"

#include <system_error>

namespace ktr::ui {

namespace fs = std::filesystem;

namespace {

fs::path settingsBase()
{
    if (auto appData = platform::environmentPath("APPDATA"))
        return *appData;
#ifndef _WIN32
    if (auto config = platform::environmentPath("XDG_CONFIG_HOME"); config && !config->empty())
        return *config;
    if (auto home = platform::environmentPath("HOME"); home && !home->empty())
        return *home / ".config";
#endif
    return fs::path(".");
}

// Copies the folder's files and real subfolders; links and junctions are
// left out, so a link loop cannot keep the copy going.
void copyTree(const fs::path& from, const fs::path& to)
{
    platform::createDirectories(to);
    std::error_code error;
    fs::directory_iterator it(from, error);
    const fs::directory_iterator end;
    // An error ends this folder's loop; what was copied before it stays.
    while (!error && it != end) {
        const fs::path source = it->path();
        const fs::path target = to / source.filename();
        if (platform::isRealDirectory(source))
            copyTree(source, target);
        else if (platform::isRealFile(source))
            platform::copyFileReplacing(source, target);
        it.increment(error);
    }
}

} // namespace

fs::path settingsFolder(RenameFunction rename)
{
    const fs::path vendor = settingsBase() / "VQ";
    const fs::path folder = vendor / "TessaloomVQ";
    const fs::path older = vendor / "Tessaloom VQ";
    // An existing new folder always wins, so older settings never overwrite newer ones.
    if (!platform::pathExists(folder) && platform::isRealDirectory(older)) {
        // The copy leaves the older folder where it is. Once the new folder exists, later calls
        // skip this branch.
        if (!rename(older, folder))
            copyTree(older, folder);
    }
    platform::createDirectories(folder);
    return folder;
}

fs::path settingsFolder()
{
    return settingsFolder(&platform::renameReplacing);
}

fs::path settingsFile()
{
    return settingsFolder() / "settings.ini";
}

std::string pathToUtf8(const fs::path& path)
{
#ifdef _WIN32
    // The lenient conversion: a lone surrogate must not throw.
    const std::wstring& wide = path.native();
    // wchar_t is 16 bits wide on Windows, so the code units carry over one to one.
    return utf16ToUtf8(std::u16string(wide.begin(), wide.end()));
#else
    return path.native();
#endif
}

} // namespace ktr::ui
