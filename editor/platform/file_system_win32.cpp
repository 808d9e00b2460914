/*
 * Carries out the same operations with wide-character Win32 calls. The path checks share one
 * attribute query, and environment lookups use the last error to tell a missing variable from an
 * empty one.
 */
#include "editor/platform/file_system.h"

#include <windows.h>

#include <string>
#include <system_error>

namespace ktr::ui::platform {

std::optional<std::filesystem::path> environmentPath(const char* name)
{
    std::wstring wideName;
    // Each byte becomes one wide character with no decoding, so names should be plain ASCII.
    for (const char* c = name; *c != '\0'; ++c)
        wideName.push_back(static_cast<wchar_t>(static_cast<unsigned char>(*c)));
    SetLastError(ERROR_SUCCESS);
    DWORD size = GetEnvironmentVariableW(wideName.c_str(), nullptr, 0);
    if (size == 0)
        return GetLastError() == ERROR_ENVVAR_NOT_FOUND ? std::nullopt
                                                         : std::optional<std::filesystem::path>(std::filesystem::path());
    // The value may change between the two calls: retry until it fits.
    for (;;) {
        std::wstring value(size, L'\0');
        // A zero result can mean an empty value or a missing variable; clearing the last error
        // first keeps a stale code from deciding which.
        SetLastError(ERROR_SUCCESS);
        const DWORD written = GetEnvironmentVariableW(wideName.c_str(), value.data(), size);
        if (written == 0)
            return GetLastError() == ERROR_ENVVAR_NOT_FOUND ? std::nullopt
                                                             : std::optional<std::filesystem::path>(std::filesystem::path());
        // On success the count leaves out the terminator, otherwise it is the size needed with it.
        // For "abc" the first call gives 4 and the second 3, so the string is trimmed to 3.
        if (written < size) {
            value.resize(written);
            return std::filesystem::path(value);
        }
        size = written;
    }
}

static DWORD attributesOf(const std::filesystem::path& p)
{
    return GetFileAttributesW(p.c_str());
}

bool pathExists(const std::filesystem::path& p)
{
    return attributesOf(p) != INVALID_FILE_ATTRIBUTES;
}

bool isRealDirectory(const std::filesystem::path& p)
{
    const DWORD a = attributesOf(p);
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
           (a & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
}

bool isRealFile(const std::filesystem::path& p)
{
    const DWORD a = attributesOf(p);
    return a != INVALID_FILE_ATTRIBUTES && (a & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
}

bool renameReplacing(const std::filesystem::path& from, const std::filesystem::path& to)
{
    // The copy flag lets a file move to another volume; a folder cannot be moved that way.
    return MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED) != 0;
}

bool copyFileReplacing(const std::filesystem::path& from, const std::filesystem::path& to)
{
    // FALSE means do not fail when the target exists.
    return CopyFileW(from.c_str(), to.c_str(), FALSE) != 0;
}

bool removeFile(const std::filesystem::path& p)
{
    return DeleteFileW(p.c_str()) != 0;
}

bool createDirectories(const std::filesystem::path& p)
{
    std::error_code error;
    std::filesystem::create_directories(p, error);
    // An existing folder makes create_directories return false, so the lookup decides.
    return pathExists(p);
}

} // namespace ktr::ui::platform
