// The few file-system and environment calls of the settings folder and file,
// with the platform's own semantics: on Windows the wide-character Win32 calls
// (the C runtime's copy of the environment can differ from the process's, and
// its file-system layer may not see junctions), on Linux their POSIX forms.
//
//   environmentPath(name)      the variable's value as a path; nullopt when it
//                              is not set (an empty value is returned as is)
//   pathExists(p)              the path's attributes can be read
//   isRealDirectory(p)         a directory that is not a symbolic link or a
//                              junction (any reparse point on Windows)
//   isRealFile(p)              a regular file that is not a link
//   renameReplacing(from, to)  move a file or folder, replacing an existing
//                              target file (Windows may copy across volumes)
//   copyFileReplacing(from, to) copy one file's bytes, replacing the target
//   removeFile(p)              delete a file (never a folder)
//   createDirectories(p)       create the folder and its missing parents
// None of them throws; failures are the false results.
#pragma once

#include <filesystem>
#include <optional>

namespace ktr::ui::platform {

std::optional<std::filesystem::path> environmentPath(const char* name);
bool pathExists(const std::filesystem::path& p);
bool isRealDirectory(const std::filesystem::path& p);
bool isRealFile(const std::filesystem::path& p);
bool renameReplacing(const std::filesystem::path& from, const std::filesystem::path& to);
bool copyFileReplacing(const std::filesystem::path& from, const std::filesystem::path& to);
bool removeFile(const std::filesystem::path& p);
bool createDirectories(const std::filesystem::path& p);

} // namespace ktr::ui::platform
