#pragma once
// File-system paths from and to UTF-8 text, the same on Linux and Windows.

#include <filesystem>
#include <string>

namespace ktr::host {

inline std::filesystem::path utf8Path(const std::string& utf8)
{
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

inline std::string pathUtf8(const std::filesystem::path& p)
{
    std::u8string s = p.u8string();
    return std::string(s.begin(), s.end());
}

} // namespace ktr::host
