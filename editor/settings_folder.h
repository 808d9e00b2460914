// The per-user settings folder: base, then "VQ", then "TessaloomVQ".
//
// The base is the APPDATA variable when it is set (an empty value is used as
// it is); without it, on Windows the current directory ".", on Linux
// $XDG_CONFIG_HOME, else $HOME/.config, else ".".
// Every call looks again: when the folder is missing and the older folder
// "Tessaloom VQ" beside it is a real directory (not a link or junction), that
// one is renamed to the new name, or, when the rename fails, copied into it
// without following any link inside it. Then the folder is created with its
// parents. Errors are ignored; the path is returned either way.
//
//   settingsFolder()                the folder's path
//   settingsFolder(rename)          the same with the rename step replaced
//                                   (tests force it to fail)
//   settingsFile()                  settingsFolder() / "settings.ini"
//   pathToUtf8(path)                a path as UTF-8 text
#pragma once

#include <filesystem>
#include <string>

namespace ktr::ui {

using RenameFunction = bool (*)(const std::filesystem::path& from, const std::filesystem::path& to);

std::filesystem::path settingsFolder();
std::filesystem::path settingsFolder(RenameFunction rename);
std::filesystem::path settingsFile();
std::string pathToUtf8(const std::filesystem::path& path);

} // namespace ktr::ui
