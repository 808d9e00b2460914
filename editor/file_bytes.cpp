/*
 * Loads a file into a caller's string in 4096-byte pieces, and saves by filling a sibling file
 * that takes the old one's place only after its flush and close succeeded.
 */
#include "editor/file_bytes.h"

#include "editor/platform/file_system.h"

#include <fstream>

namespace ktr::ui {

namespace fs = std::filesystem;

bool readFileBytes(const fs::path& file, std::string& bytes)
{
    bytes.clear();
    std::ifstream in(file, std::ios::binary);
    if (!in.is_open())
        return false;
    char buffer[4096];
    // The last piece usually falls short and fails the stream, yet gcount() still counts its
    // bytes: 5000 bytes arrive as 4096, then 904.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0)
        bytes.append(buffer, static_cast<std::size_t>(in.gcount()));
    return !in.bad();
}

bool replaceFileBytes(const fs::path& file, std::string_view bytes)
{
    fs::path temporary = file;
    temporary += ".tmp";
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out.is_open())
        return false; // also a folder of that name, which must stay
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.flush();
    const bool written = out.good();
    out.close();
    if (!written || out.fail() || !platform::renameReplacing(temporary, file)) {
        platform::removeFile(temporary);
        return false;
    }
    return true;
}

} // namespace ktr::ui
