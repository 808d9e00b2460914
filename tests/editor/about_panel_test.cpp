// The About panel: placement by window height, presses and keys, and the
// credits: that they fit and name the fonts actually built in.
#include "tests/editor/model_fixture.h"

#include "editor/canvas/canvas.h"
#include "editor/canvas/embedded_fonts.h"
#include "editor/panel_layout.h"
#include "editor/product_info.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace ktr::ui {
namespace {

// Name record 5 (version string, Windows platform, English) of a TrueType file.
std::string fontVersionRecord(const EmbeddedFont& font)
{
    // TrueType numbers are stored high byte first, so these helpers assemble them byte by byte,
    // whatever the machine's own order or alignment.
    const unsigned char* d = font.data;
    const auto u16 = [&](std::size_t at) { return static_cast<std::uint32_t>(d[at] << 8 | d[at + 1]); };
    const auto u32 = [&](std::size_t at) { return u16(at) << 16 | u16(at + 2); };
    const std::uint32_t tables = u16(4);
    for (std::uint32_t t = 0; t < tables; ++t) {
        // The table directory follows a 12-byte header in 16-byte entries: the tag comes first and
        // the table's file offset sits at byte 8.
        const std::size_t entry = 12 + 16 * t;
        if (std::string(reinterpret_cast<const char*>(d + entry), 4) != "name")
            continue;
        const std::size_t name = u32(entry + 8);
        const std::uint32_t count = u16(name + 2);
        // String offsets in the records count from this storage area, which is itself given
        // relative to the name table.
        const std::size_t strings = name + u16(name + 4);
        for (std::uint32_t r = 0; r < count; ++r) {
            const std::size_t rec = name + 6 + 12 * r;
            // The language field is not compared, so the first Windows version record is the one
            // returned.
            if (u16(rec) != 3 || u16(rec + 6) != 5)
                continue;
            // The text is UTF-16 with its length in bytes, hence steps of two; keeping only the
            // low byte is enough for ASCII.
            std::string text;
            for (std::uint32_t i = 0; i < u16(rec + 8); i += 2)
                text.push_back(static_cast<char>(u16(strings + u16(rec + 10) + i)));
            return text;
        }
    }
    return {};
}

TEST(AboutCredits, FitTheirLineAndNameTheBuiltInFonts)
{
    for (const std::string& line : {sdkCredit(), fontCredit()})
        EXPECT_LE(Canvas::labelWidth(line, kFontSansMedium, 12), 356.0f) << line;
    // rfind with position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(sdkCredit().rfind("VST 3 SDK 3.", 0), 0u);
    // Needs the sans fonts to have consecutive indices that also index kEmbeddedFonts.
    for (int font = kFontSansMedium; font <= kFontSansBold; ++font)
        EXPECT_EQ(fontVersionRecord(kEmbeddedFonts[font]), std::string("Version ") + kSansFontVersion);
    EXPECT_EQ(fontVersionRecord(kEmbeddedFonts[kFontMonoSemiBold]), std::string("Version ") + kMonoFontVersion);
    EXPECT_EQ(std::string(kDonationUrl).rfind("https://", 0), 0u);
}

struct AboutPanel : test::ModelFixture {
    std::unique_ptr<EditorUi> ui;
    void SetUp() override
    {
        test::ModelFixture::SetUp();
        ui = makeModel();
        // The click coordinates in PressesAndKeys hold only for this height.
        ui->setWindowHeight(600, false);
        ui->aboutOpen = true;
    }
};

TEST_F(AboutPanel, Placement)
{
    struct Case {
        int windowHeight, top, height;
    };
    // 496 is the first height that fits the 480 panel with 8 above and below; one less switches to
    // 398. In between the panel is centred, (600 - 480) / 2 = 60, but the top stays at 4 for a
    // tiny window and at 92 for a tall one.
    const Case cases[] = {{495, 48, 398}, {496, 8, 480}, {136, 4, 398}, {1018, 92, 480}, {600, 60, 480}};
    for (const Case& c : cases) {
        EXPECT_EQ(aboutPanelTop(c.windowHeight), c.top) << c.windowHeight;
        EXPECT_EQ(aboutPanelHeight(c.windowHeight), c.height) << c.windowHeight;
    }
}

TEST_F(AboutPanel, PressesAndKeys)
{
    // H 600: the panel at y 60, bottom 540; the link on y 446..471.
    ui->onMouseDown(497, 80, false); // inside the panel, right of the close box
    EXPECT_TRUE(ui->aboutOpen);
    ui->onMouseDown(300, 450, false);
    EXPECT_TRUE(ui->aboutOpen);
    EXPECT_EQ(host.opened, std::vector<std::string>{kDonationUrl});
    EXPECT_FALSE(ui->onKey(1, 0)); // other keys are not the panel's
    EXPECT_TRUE(ui->aboutOpen);
    ui->onMouseWheel(300, 300, 1.0f);
    // An open panel swallows the wheel, so the sections behind it stay put.
    EXPECT_EQ(ui->scrollOffset, 0);

    const struct {
        const char* what;
        int x, y;
    } closers[] = {{"close box", 484, 80}, {"Close button", 450, 510}, {"outside", 50, 300}};
    for (const auto& c : closers) {
        ui->aboutOpen = true;
        ui->onMouseDown(c.x, c.y, false);
        EXPECT_FALSE(ui->aboutOpen) << c.what;
        // The closing press must not also reach a control underneath and edit a parameter.
        EXPECT_TRUE(handler->calls.empty()) << c.what;
    }
    ui->aboutOpen = true;
    EXPECT_TRUE(ui->onKey(2, 0));
    EXPECT_FALSE(ui->aboutOpen);
    // Closing by key must end with the keyboard focus being given up.
    EXPECT_FALSE(host.focusRequests.back());
}

} // namespace
} // namespace ktr::ui
