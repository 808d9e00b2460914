/*
 * Carries out the settings folder's file operations with POSIX calls, and with std::filesystem
 * where a copy or a chain of folders is needed. The attribute checks look at the path itself and
 * not at a link's target.
 */
#include "editor/platform/file_system.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <system_error>

namespace ktr::ui::platform {

std::optional<std::filesystem::path> environmentPath(const char* name)
{
    const char* value = std::getenv(name);
    if (value == nullptr)
        return std::nullopt;
    return std::filesystem::path(value);
}

bool pathExists(const std::filesystem::path& p)
{
    struct stat s;
    // lstat does not follow links, so even a dangling link counts as existing.
    return ::lstat(p.c_str(), &s) == 0;
}

bool isRealDirectory(const std::filesystem::path& p)
{
    struct stat s;
    return ::lstat(p.c_str(), &s) == 0 && S_ISDIR(s.st_mode);
}

bool isRealFile(const std::filesystem::path& p)
{
    struct stat s;
    return ::lstat(p.c_str(), &s) == 0 && S_ISREG(s.st_mode);
}

bool renameReplacing(const std::filesystem::path& from, const std::filesystem::path& to)
{
    // rename cannot cross file systems; such a move returns false.
    return std::rename(from.c_str(), to.c_str()) == 0;
}

bool copyFileReplacing(const std::filesystem::path& from, const std::filesystem::path& to)
{
    std::error_code error;
    return std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, error);
}

bool removeFile(const std::filesystem::path& p)
{
    return ::unlink(p.c_str()) == 0;
}

bool createDirectories(const std::filesystem::path& p)
{
    std::error_code error;
    std::filesystem::create_directories(p, error);
    // create_directories also returns false for a folder that was already there, so the path is
    // looked up instead.
    return pathExists(p);
}

} // namespace ktr::ui::platform
