// Preset files: where they lie, the text they hold, and reading it back.
//
//   presetFolder()            the settings folder's "Presets", created (with
//                             its parents) on every call; errors ignored
//   presetPath(name)          that folder / name + ".tqpreset", or nothing
//                             when the name is not one plain file name: the
//                             name's UTF-16 form is empty, holds a unit
//                             below 32 or one of \ / : * ? " < > |, its part
//                             before the first '.' is a device name, or the
//                             joined path's parent is not the folder. Names
//                             come from the project too, so this is the one
//                             gate between them and the file system.
//   utf8ToPath(text)          UTF-8 text as a native path (UTF-16 on Windows)
//   presetKeyFor(controller, id)   the parameter's title as UTF-8; "" for an
//                             id the controller does not know
//   presetFileText(controller)     "TessaloomVQ preset 4", then one
//                             "Title=value" line per preset parameter with
//                             the value trimmed to at most 10 decimals; LF
//                             line ends, no byte order mark
//   presetFileVersion(bytes)  the header's version: "TessaloomVQ preset " or
//                             "Tessaloom VQ preset " and a number clamped
//                             to 1..4 (NaN 1) and truncated; 1 otherwise
//   readPresetValues(bytes, keys, found, values)   for each preset
//                             parameter whose key (or an older spelling) has
//                             a first line with a finite number: found, the
//                             number clamped to 0..1 and migrated by the
//                             file's version. keys are the UTF-8 titles by id.
#pragma once

#include "plugin/parameters/parameter_table.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace ktr {
class Controller;
}

namespace ktr::ui {

inline constexpr int kPresetFileVersion = 4;

std::filesystem::path presetFolder();
std::optional<std::filesystem::path> presetPath(std::string_view name);
std::filesystem::path utf8ToPath(std::string_view utf8);
std::string presetKeyFor(Controller& controller, int id);
std::string presetFileText(Controller& controller);
int presetFileVersion(std::string_view bytes);
void readPresetValues(std::string_view bytes, const std::string (&keys)[kParamCount], bool (&found)[kParamCount],
                      double (&values)[kParamCount]);

} // namespace ktr::ui
