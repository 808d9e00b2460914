// A temporary folder that stands in for the user's APPDATA while a test runs,
// and byte-level file helpers for the settings tests.
//   TempFolder            a fresh folder, removed with everything in it
//   ScopedEnvironment(name, path)   the variable set to the path (nullptr:
//                         unset) for the scope; the old value comes back
//                         afterwards (APPDATA, HOME, XDG_CONFIG_HOME)
//   readBytes / writeBytes   whole files as byte strings
//   makeDirectoryLink(target, link)   a symbolic link to a folder, or on
//                         Windows a junction when links need privileges;
//                         false when the system makes neither
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace ktr::test {

class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const std::filesystem::path* value);
    ~ScopedEnvironment();
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    std::filesystem::path::string_type name_;
    std::optional<std::filesystem::path::string_type> old_;
};

std::optional<std::string> readBytes(const std::filesystem::path& file);
void writeBytes(const std::filesystem::path& file, const std::string& bytes);
bool makeDirectoryLink(const std::filesystem::path& target, const std::filesystem::path& link);

} // namespace ktr::test
