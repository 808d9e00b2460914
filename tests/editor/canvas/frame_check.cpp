/*
 * Saves the frame as a PNG, then either overwrites the reference with the same frame or loads the
 * reference and counts the pixels that differ.
 */
#include "tests/editor/canvas/frame_check.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "tests/editor/canvas/png_file.h"

namespace ktr::test {

void expectFrameMatchesGolden(const Canvas& canvas, const std::string& name)
{
    const std::string actualPath = std::string(KTR_TEST_OUTPUT_DIR) + "/" + name + ".png";
    const std::string goldenPath = std::string(KTR_GOLDEN_DIR) + "/" + name + ".png";
    // Written before any comparison, so the image is there to look at when the test fails.
    EXPECT_TRUE(writePng(actualPath, canvas)) << actualPath;
    const char* update = std::getenv("KTR_UPDATE_GOLDEN");
    if (update != nullptr && std::strcmp(update, "1") == 0) {
        ASSERT_TRUE(writePng(goldenPath, canvas)) << goldenPath;
        return;
    }
    int w = 0, h = 0;
    const std::vector<std::uint32_t> golden = readPng(goldenPath, w, h);
    ASSERT_FALSE(golden.empty()) << "cannot read " << goldenPath;
    // Both sizes must agree before the loop, which uses one index for both pixel arrays.
    ASSERT_EQ(w, canvas.pixelWidth());
    ASSERT_EQ(h, canvas.pixelHeight());
    int differing = 0, firstX = -1, firstY = -1;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const std::size_t i =
                static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x);
            if (golden[i] != canvas.pixelData()[i]) {
                // Counting goes on after the first difference, so that one message reports both
                // the extent and the place.
                if (differing++ == 0) {
                    firstX = x;
                    firstY = y;
                }
            }
        }
    }
    EXPECT_EQ(differing, 0) << name << ": first difference at (" << firstX << ", " << firstY << "); see "
                            << actualPath;
}

} // namespace ktr::test
