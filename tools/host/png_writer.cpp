/*
 * Packs pixels into tightly laid RGB bytes, lets stb_image_write encode them into a string in
 * memory, and then writes that string to disk. Encoding in memory keeps file opening in the hands
 * of utf8Path.
 */
#include "tools/host/png_writer.h"

#include "tools/host/utf8_path.h"

#include <cstdio>
#include <fstream>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wall"
#pragma GCC diagnostic ignored "-Wextra"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include <stb_image_write.h>
#pragma GCC diagnostic pop

namespace ktr::host {

namespace {
void appendBytes(void* context, void* data, int size)
{
    // The encoder may deliver its output in several pieces, so each is appended to the string
    // behind context.
    static_cast<std::string*>(context)->append(static_cast<const char*>(data),
                                               static_cast<std::size_t>(size));
}
} // namespace

bool writePng(const std::string& path, const std::vector<std::uint32_t>& pixels, int width, int height)
{
    // Widening both factors before multiplying keeps large sizes from overflowing int.
    if (width <= 0 || height <= 0 ||
        pixels.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height))
        return false;
    std::vector<unsigned char> rgb(pixels.size() * 3);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        // The casts keep the low eight bits, so 0x00336699 becomes 33, 66, 99 in hex and the top
        // byte is ignored.
        rgb[3 * i] = static_cast<unsigned char>(pixels[i] >> 16);
        rgb[3 * i + 1] = static_cast<unsigned char>(pixels[i] >> 8);
        rgb[3 * i + 2] = static_cast<unsigned char>(pixels[i]);
    }
    std::string bytes;
    if (stbi_write_png_to_func(&appendBytes, &bytes, width, height, 3, rgb.data(), width * 3) == 0)
        return false;
    std::ofstream out(utf8Path(path), std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

} // namespace ktr::host
