// Whole files as byte strings, for the settings file and the preset files.
//
//   readFileBytes(file, bytes)     the whole file in binary mode; false when
//                                  it cannot be opened or a read fails
//   replaceFileBytes(file, bytes)  writes file + ".tmp" in binary mode, checks
//                                  the flush and the close, then moves it over
//                                  the file (replacing it); the temporary file
//                                  is removed on any failure, so the old file
//                                  stays whole. False on failure.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace ktr::ui {

bool readFileBytes(const std::filesystem::path& file, std::string& bytes);
bool replaceFileBytes(const std::filesystem::path& file, std::string_view bytes);

} // namespace ktr::ui
