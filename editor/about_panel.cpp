// The About panel: product, developer, copyright and licence, what is built
// in, and the donation card with its link button.
#include "editor/editor_ui.h"

#include "editor/canvas/canvas.h"
#include "editor/palette.h"
#include "editor/panel_layout.h"
#include "editor/product_info.h"
#include "editor/small_painters.h"

#include "pluginterfaces/vst/vsttypes.h"

#include <string_view>

#ifndef KTR_VST3_SDK_LICENCE
#error "KTR_VST3_SDK_LICENCE names the licence of the SDK built in"
#endif

namespace ktr::ui {

namespace {

constexpr std::uint32_t kColourCardRim = kColourAccent;
constexpr std::uint32_t kColourLinkHover = 0xEAB04A;

// The box runs from x 129 to 485, the same column as the divider and the donation card.
// drawTextInBox adds a margin of a sixth of the font size, so larger text starts slightly further
// right.
void line(Canvas& canvas, std::string_view text, int font, float size, std::uint32_t colour, float y, float h)
{
    canvas.drawTextInBox(text, font, size, colour, 129, y, 356, h, kAlignLeft, kAlignMiddle);
}

} // namespace

std::string sdkCredit()
{
    std::string_view version = kVstVersionString; // "VST 3.7.2"
    // Keeps what follows the last space, so "VST 3.7.2" gives "3.7.2"; a string without a space is
    // used whole.
    if (const std::size_t space = version.rfind(' '); space != std::string_view::npos)
        version.remove_prefix(space + 1);
    // The macro must expand to a string literal, since it is joined to its neighbours by literal
    // concatenation.
    return "VST 3 SDK " + std::string(version) + " (" KTR_VST3_SDK_LICENCE ")";
}

std::string fontCredit()
{
    return std::string("stb_truetype (MIT) \u00b7 IBM Plex Sans ") + kSansFontVersion + ", Mono " + kMonoFontVersion +
           " (OFL 1.1)";
}

// Paints back to front, so the order of calls matters. Text blocks hang from the panel's top,
// while the card, link and Close button are placed from its bottom, so a change of height moves
// the two groups apart or together.
void EditorUi::paintAbout(Canvas& canvas) const
{
    const int H = windowHeight;
    const int top = aboutPanelTop(H);
    const int height = aboutPanelHeight(H);
    const float y = static_cast<float>(top);
    const float h = static_cast<float>(height);
    const int bottom = top + height;

    canvas.fillRect(0, 0, kEditorWidth, static_cast<float>(H), 0x0C0D0F, 184);
    // The shadow goes under the panel and shows 2 units at each side and 10 below it.
    canvas.fillRoundRect(105, y + 4, 404, h + 6, 10, 0x000000, 90);
    canvas.fillRoundRect(107, y, 400, h, 8, kColourPanel, 255);
    // The half-unit inset centres the stroke inside the panel's edge: at scale 1 the left side
    // covers exactly column 107 instead of half of two columns.
    canvas.strokeRoundRect(107.5f, y + 0.5f, 399, h - 1, 8, kColourFieldOutline, 1, 255);

    canvas.drawLine(479, y + 18, 489, y + 28, kColourGrey, 1.6f, true);
    canvas.drawLine(479, y + 28, 489, y + 18, kColourGrey, 1.6f, true);
    paintRecordIcon(canvas, 144, y + 35, 1.5f);
    canvas.drawTextInBox("TessaloomVQ", kFontSansBold, 17, kColourBright, 169, y + 21, 286, 22, kAlignLeft,
                         kAlignMiddle);
    canvas.drawTextInBox("Version 1.9.7 \u00b7 VST3 \u00b7 64 bit", kFontSansMedium, 12, kColourGrey, 169, y + 43, 316,
                         18, kAlignLeft, kAlignMiddle);
    line(canvas, "Restoration of shellac, LP and cylinder transfers", kFontSansMedium, 13, kColourText, y + 70, 20);
    canvas.drawLine(129, y + 102.5f, 485, y + 102.5f, kColourLineDark, 1, false);

    line(canvas, "DEVELOPMENT", kFontSansBold, 10.5f, kColourGrey, y + 114, 14);
    line(canvas, kDeveloperName, kFontSansSemiBold, 15, kColourBright, y + 129, 22);
    line(canvas, "LICENCE", kFontSansBold, 10.5f, kColourGrey, y + 164, 14);
    line(canvas, std::string(kCopyrightNotice) + " \u00b7 " + kLicenceNotice, kFontSansSemiBold, 15, kColourBright,
         y + 179, 22);

    // This block ends at y + 290 and the card starts at y + height - 176, so they stay clear of
    // each other only while the panel is at least 466 high.
    if (H >= 496) {
        line(canvas, "THIRD-PARTY", kFontSansBold, 10.5f, kColourGrey, y + 224, 14);
        line(canvas, sdkCredit(), kFontSansMedium, 12, kColourLight, y + 239, 17);
        line(canvas, fontCredit(), kFontSansMedium, 12, kColourLight, y + 256, 17);
        line(canvas, "VST is a trademark of Steinberg Media Technologies GmbH.", kFontSansMedium, 11.5f, kColourGrey,
             y + 273, 17);
    }

    const float c = static_cast<float>(bottom - 176);
    // The rim is a full card in the rim colour with a second one, inset by 1, painted over it. The
    // opaque panel fill must come before the faint accent tint, or the tint would blend into the
    // rim colour.
    canvas.fillRoundRect(129, c, 356, 118, 7, kColourCardRim, 255);
    canvas.fillRoundRect(130, c + 1, 354, 116, 6, kColourPanel, 255);
    canvas.fillRoundRect(130, c + 1, 354, 116, 6, kColourAccent, 22);

    // Paw: six ellipses around (153, c + 26), in units of s.
    constexpr float s = 18;
    // Each row is left, top, width and height of an ellipse's box, as fractions of s from the
    // centre. The first row gives left 153 - 0.2875 * 18 = 147.825 and width 10.35. Rows mirror
    // each other about x 153.
    constexpr float paw[6][4] = {
        {-0.2875f, 0.0125f, 0.575f, 0.4125f}, {-0.2f, -0.05f, 0.4f, 0.3125f},
        {-0.475f, -0.1875f, 0.2125f, 0.2625f}, {-0.2625f, -0.4375f, 0.2125f, 0.275f},
        {0.05f, -0.4375f, 0.2125f, 0.275f},    {0.2625f, -0.1875f, 0.2125f, 0.2625f},
    };
    for (const auto& e : paw)
        canvas.fillEllipse(153 + e[0] * s, c + 26 + e[1] * s, e[2] * s, e[3] * s, kColourAccent, 255);
    canvas.drawTextInBox("Like TessaloomVQ? Say thanks!", kFontSansSemiBold, 14, kColourBright, 173, c + 12, 300, 24,
                         kAlignLeft, kAlignMiddle);
    // Two lines of 12 * 1.3 = 15.6 take 31.2 of the 36 units; a third would not fit, so longer
    // wording needs a taller box.
    canvas.drawWrappedText(
        "It is free and stays free. Instead of paying for it, please donate to an animal welfare organisation.",
        kFontSansMedium, 12, kColourLight, 145, c + 42, 324, 36, kAlignTop);

    const float link = static_cast<float>(bottom - 94);
    canvas.fillRoundRect(141, link, 332, 26, 5, aboutLinkHover ? kColourLinkHover : kColourAccent, 255);
    canvas.drawTextInBox("Choose here!  \u2197", kFontSansSemiBold, 12.5f, kColourBackground, 141, link, 332, 26,
                         kAlignCentre, kAlignCentre);
    // Rect takes left, top, right and bottom, unlike the x, y, width and height of the canvas
    // calls: this button is 74 by 26.
    paintButton(canvas, Rect{411, bottom - 44, 485, bottom - 18}, "Close", false, 0, 0, true);
}

} // namespace ktr::ui
