// settings.ini in the settings folder: a few keys of per-user state.
//
// Bytes are taken as they are. A line is everything up to the next LF with
// one CR at its end removed; the last line counts without a final LF. A
// non-empty line starting with '[' is a section header, compared as a whole
// with "[" + section + "]". A key line starts with key + "="; its value is
// the rest of the line, untrimmed. Nothing is cached: every call reads the
// file again, and nothing here reports an error.
//
//   iniGet(section, key)        first match, also in a later section of the
//                               same name; "" when anything is missing
//   iniSet(section, key, value) replaces the first key line of the first such
//                               section, or inserts one after the section's
//                               last line, or appends the section; rewrites
//                               the whole file with CR LF line ends. A file
//                               that exists but cannot be read is left alone;
//                               the new bytes go to settings.ini.tmp first and
//                               replace the file only when completely written.
//   readStoredHeight()          first "Height=" in a "[Window]" section whose
//                               number parses and lies in 200..4000,
//                               truncated; 0 when there is none
//   storeHeight(height)         iniSet("Window", "Height", decimal text)
// The *In forms take the file's path (tests, and callers that already looked
// the folder up).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace ktr::ui {

std::string iniGet(std::string_view section, std::string_view key);
void iniSet(std::string_view section, std::string_view key, std::string_view value);
std::int32_t readStoredHeight();
void storeHeight(std::int32_t height);

std::string iniGetIn(const std::filesystem::path& file, std::string_view section, std::string_view key);
void iniSetIn(const std::filesystem::path& file, std::string_view section, std::string_view key,
              std::string_view value);
std::int32_t readStoredHeightIn(const std::filesystem::path& file);

} // namespace ktr::ui
