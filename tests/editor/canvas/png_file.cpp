/*
 * Converts between the canvas's 32-bit pixel words and packed RGB bytes, with stb doing the PNG
 * work. PNG is lossless and the alpha byte is constant, so a frame that is written and read back
 * has the same words.
 */
#include "tests/editor/canvas/png_file.h"

#include <stb_image.h>
#include <stb_image_write.h>

namespace ktr::test {

bool writePng(const std::string& path, const Canvas& canvas)
{
    const int w = canvas.pixelWidth(), h = canvas.pixelHeight();
    std::vector<unsigned char> rgb(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 3);
    const std::uint32_t* pixels = canvas.pixelData();
    for (std::size_t i = 0; i < static_cast<std::size_t>(w) * static_cast<std::size_t>(h); ++i) {
        rgb[3 * i] = static_cast<unsigned char>(pixels[i] >> 16);
        rgb[3 * i + 1] = static_cast<unsigned char>(pixels[i] >> 8);
        rgb[3 * i + 2] = static_cast<unsigned char>(pixels[i]);
    }
    // The rows are packed without padding, so the stride is three bytes per pixel times the width.
    return stbi_write_png(path.c_str(), w, h, 3, rgb.data(), w * 3) != 0;
}

std::vector<std::uint32_t> readPng(const std::string& path, int& width, int& height)
{
    int channels = 0;
    // The last argument asks for three channels whatever the file holds, which the indexing by 3 *
    // i relies on.
    unsigned char* rgb = stbi_load(path.c_str(), &width, &height, &channels, 3);
    std::vector<std::uint32_t> pixels;
    if (rgb == nullptr) return pixels;
    pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        pixels[i] = 0xFF000000u | (std::uint32_t{rgb[3 * i]} << 16) | (std::uint32_t{rgb[3 * i + 1]} << 8) |
                    std::uint32_t{rgb[3 * i + 2]};
    }
    stbi_image_free(rgb);
    return pixels;
}

} // namespace ktr::test
