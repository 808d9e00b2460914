// The main panel: sections, faders, side panels, dims, top bar, scrollbar
// and border, painted whole on every paint from the model and the
// controller's values. No retained widgets: what the model says is drawn.
#include "editor/canvas/canvas.h"
#include "editor/editor_ui.h"
#include "editor/fader_columns.h"
#include "editor/fader_table.h"
#include "editor/palette.h"
#include "editor/panel_layout.h"
#include "editor/small_painters.h"
#include "plugin/controller.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace ktr::ui {

namespace {

// Indexed by section, in the same order as sectionTop, sectionBottom and collapsed. The painting
// below tests sections by number (0 to 3), so a new order here has to be carried through there.
constexpr const char* kSectionTitles[kSectionCount] = {"DECLICK", "DECRACKLE", "NOISE REDUCTION",
                                                       "TREBLE RECOVERY"};
constexpr const char* kSectionSubtitles[kSectionCount] = {
    "clicks & pops \u00b7 before crackle stage", "fine crackle", "content \u00b7 noise \u00b7 transients",
    "part of Noise Reduction"};
constexpr const char* kFilterTypeLabels[2] = {"Multi-band", "Single-band"};
constexpr const char* kNoiseLevelLabels[3] = {"Low", "Med", "High"};
constexpr const char* kTrebleHelp = "Restores treble lost by noise reduction; above 100 % beyond the loss.\n"
                                    "Match Target: Content = music only, Signal = with noise.\n"
                                    "Low-pass: soft roll-off, 6 kHz wide, from the set value.";

float f(int v)
{
    return static_cast<float>(v);
}

void sideTitle(Canvas& canvas, const char* text, int top)
{
    canvas.drawTextInBox(text, kFontSansSemiBold, 13, kColourLight, 433, f(top + 40), 150, 17, kAlignLeft,
                         kAlignMiddle);
}

// y is the top of a row 30 pixels high. The switch sits 6 pixels lower, which centres its drawing
// against the label's box.
void switchRow(Canvas& canvas, const char* label, int y, bool on)
{
    canvas.drawTextInBox(label, kFontSansMedium, 13, kColourLight, 433, f(y), 122, 30, kAlignLeft, kAlignMiddle);
    paintToggleSwitch(canvas, 559, f(y + 6), on);
}

} // namespace

// Painted from the bottom layer up, the reverse of the order in which onMouseDown offers a press:
// the layer drawn last is the one that takes input first.
void EditorUi::paint(Canvas& canvas)
{
    paintMainPanel(canvas);
    if (aboutOpen)
        paintAbout(canvas);
    if (menu.open)
        paintMenu(canvas);
    if (message.open)
        paintMessage(canvas);
}

void EditorUi::paintMainPanel(Canvas& canvas)
{
    const int H = windowHeight;
    // Switches are parameters between 0 and 1. Exactly 0.5 counts as off, as it does in
    // toggleParameter, so picture and press agree.
    const auto on = [this](int param) { return paramValue(param) > 0.5; };

    canvas.setOrigin(0, 0);
    canvas.resetClip();
    canvas.fillRect(0, 0, kEditorWidth, f(H), kColourBackground, 255);

    // Scrolling area, in content coordinates from here to the dims.
    canvas.setClip(0, kTopBarHeight, kScrollAreaWidth, f(H - kTopBarHeight));
    // The clip was set while the origin was still (0, 0), so its numbers are window coordinates.
    // From here y counts from the top of the content: scrolled by 40, something at content y 100
    // appears 60 pixels below the top bar.
    canvas.setOrigin(0, f(kTopBarHeight - scrollOffset));

    for (int i = 0; i < kSectionCount; ++i) {
        const int T = sectionTop[i];
        const int B = sectionBottom[i];
        canvas.fillRect(0, f(T), kScrollAreaWidth, 30, kColourPanel, 255);
        // An open section gets a line between header and body. A collapsed one has no body, and
        // the line at its bottom edge closes the header.
        if (!collapsed[i])
            canvas.drawLine(0, f(T) + 29.5f, kScrollAreaWidth, f(T) + 29.5f, kColourLineDark, 1, false);
        if (i < 3) {
            paintToggleSwitch(canvas, 15, f(T + 6), on(kSectionSwitchParam[i]));
        } else {
            // The last section has no switch of its own. Two strokes draw an elbow in its place,
            // down from T + 6 to T + 15 and then right to x 42, tying it to the section above.
            canvas.drawLine(31, f(T + 6), 31, f(T + 15), kColourMuted, 1.4f, false);
            canvas.drawLine(31, f(T + 15), 42, f(T + 15), kColourMuted, 1.4f, false);
        }
        canvas.drawTextInBox(kSectionTitles[i], kFontSansBold, 12, kColourLight, 56, f(T), 160, 30, kAlignLeft,
                             kAlignMiddle);
        // The subtitle follows the measured title: 56 is where the title starts and 8 the gap, so
        // a title 90 wide puts it at x 154.
        const float subtitleX = Canvas::labelWidth(kSectionTitles[i], kFontSansBold, 12) + 64;
        // Noise Reduction's header also holds the Transient Divider label from x 390, so its
        // subtitle must end there. The max() below keeps the width from going negative when a
        // title runs past that end.
        const float subtitleEnd = i == 2 ? 390.0f : 560.0f;
        canvas.drawTextInBox(kSectionSubtitles[i], kFontSansMedium, 11, kColourGrey, subtitleX, f(T),
                             std::max(0.0f, subtitleEnd - subtitleX), 30, kAlignLeft, kAlignMiddle);
        paintDisclosureArrow(canvas, 584, f(T + 15), collapsed[i]);
        if (i == 2) {
            canvas.drawTextInBox("Transient Divider", kFontSansMedium, 13, on(16) ? kColourLight : kColourGrey,
                                 390, f(T), 124, 30, kAlignLeft, kAlignMiddle);
            paintToggleSwitch(canvas, 526, f(T + 6), on(kTransientDividerParam));
        }
        // Section 2 has no side panel; the other open sections keep the strip right of x 421 for
        // their options or help text.
        if (!collapsed[i] && i != 2) {
            canvas.fillRect(421, f(T + 30), 183, f(B - T - 30), kColourPanel, 255);
            canvas.drawLine(420.5f, f(T + 30), 420.5f, f(B), kColourLine, 1, false);
        }
        canvas.drawLine(0, f(B) + 0.5f, kScrollAreaWidth, f(B) + 0.5f, kColourLine, 1, false);
    }

    for (int i = 0; i < kFaderCount; ++i) {
        const FaderSpec& spec = kFaderSpecs[i];
        if (collapsed[spec.section])
            continue;
        const int T = sectionTop[spec.section];
        const int C = faderCenterX(i);
        const int w = faderColumnWidth(i);
        const double x = paramValue(spec.paramId);
        const bool active = faderActive(*this, i);
        const std::uint32_t faderColour = active ? kColourAccent : kColourMuted;
        const std::uint32_t capCentre = active ? kColourLight : kColourInactiveCap;
        const std::uint32_t valueColour = active ? kColourBright : kColourGrey;
        const float left = f(C - w / 2);

        // A label that would come within 2 pixels of the column's width is set smaller, at 11.5
        // instead of 13.
        const float labelSize = Canvas::labelWidth(spec.label, kFontSansSemiBold, 13) > f(w - 2) ? 11.5f : 13.0f;
        canvas.drawTextInBox(spec.label, kFontSansSemiBold, labelSize, kColourLight, left, f(T + 38), f(w), 17,
                             kAlignCentre, kAlignMiddle);
        canvas.drawTextInBox(spec.rangeText, kFontSansMedium, 11, kColourGrey, left, f(T + 54), f(w), 15,
                             kAlignCentre, kAlignMiddle);
        canvas.fillRoundRect(f(C - 2), f(T + 73), 4, 112, 2, kColourLine, 255);

        // The cap travels 96 pixels, from T + 179 at value 0 up to T + 83 at value 1, inside a
        // groove that runs from T + 73 to T + 185. Rounding keeps the cap on whole pixels: 0.75
        // gives a fill of 72 and a cap centre of T + 107.
        const float fill = static_cast<float>(std::lround(x * 96));
        const float yc = f(T + 179) - fill;
        if (!spec.bipolar) {
            if (fill > 0.5f)
                canvas.fillRoundRect(f(C - 2), yc, 4, fill, 2, faderColour, 255);
        } else {
            // A bipolar fader fills from its middle, 48 pixels up, towards the cap. A fill of 72
            // gives k = 24 and a bar from T + 107 down to the middle at T + 131; a fill of 24 also
            // gives k = 24, with the bar from T + 131 down to the cap at T + 155.
            const float k = std::fabs(fill - 48);
            if (k > 0.5f)
                canvas.fillRoundRect(f(C - 2), f(T + 179) - std::min(fill, 48.0f) - k, 4, k, 2, faderColour, 255);
        }
        // Three nested shapes make the cap: a coloured rim, a one-pixel-inset dark ring and the
        // centre. All are centred on yc, so they have to move together.
        canvas.fillRoundRect(f(C - 17), yc - 9, 34, 18, 6, faderColour, 255);
        canvas.fillRoundRect(f(C - 16), yc - 8, 32, 16, 5, kColourBackground, 255);
        canvas.fillRoundRect(f(C - 14), yc - 6, 28, 12, 3, capCentre, 255);

        const int bw = valueBoxWidth(i);
        const float boxX = f(C - bw / 2);
        // While a value is being typed, textEntry.field holds the fader's index, and the running
        // text takes the place of the formatted value. The box spans T + 190 to T + 216, the same
        // range faderHit tests.
        if (textEntry.field == i) {
            canvas.fillRoundRect(boxX, f(T + 190), f(bw), 26, 5, kColourFieldEditing, 255);
            paintOutline(canvas, kColourAccent, boxX, f(T + 190), f(bw), 26, 5, 1);
            paintTextEntry(canvas, boxX, f(T + 190), f(bw), 26, true);
        } else {
            canvas.fillRoundRect(boxX, f(T + 190), f(bw), 26, 5, kColourField, 255);
            paintOutline(canvas, kColourFieldOutline, boxX, f(T + 190), f(bw), 26, 5, 1);
            canvas.drawTextInBox(formatFaderValue(i, faderToDisplay(i, x), true), kFontMonoSemiBold, 13,
                                 valueColour, boxX, f(T + 191), f(bw), 26, kAlignCentre, kAlignMiddle);
        }
    }

    if (!collapsed[0]) {
        const int T = sectionTop[0];
        const int B = sectionBottom[0];
        sideTitle(canvas, "Filter Type", T);
        const bool singleBand = on(13);
        paintSegmentedControl(canvas, T + 63, 2, singleBand ? 1 : 0, kFilterTypeLabels);
        canvas.drawTextInBox("Extra Precision", kFontSansMedium, 13, kColourLight, 433, f(T + 99), 122, 30,
                             kAlignLeft, kAlignMiddle);
        paintToggleSwitch(canvas, 559, f(T + 105), on(27));
        // The row is painted in full first and then veiled with the translucent background colour,
        // so the dim has to follow both the label and the switch.
        if (singleBand)
            canvas.fillRect(429, f(T + 99), 166, 30, kColourBackground, kDimOpacity);
        canvas.drawWrappedText("Single-band: short clicks only, works on all frequencies alike.", kFontSansMedium,
                               11, kColourGrey, 433, f(B - 54), 158, 44, kAlignBottom);
    }
    if (!collapsed[1]) {
        const int T = sectionTop[1];
        const int B = sectionBottom[1];
        sideTitle(canvas, "Noise Level", T);
        const double level = paramValue(3);
        // Rounds the 0 to 1 parameter to the nearest of three segments at 0, 0.5 and 1: a level of
        // 0.2 gives floor(0.9) = 0, and 0.3 gives floor(1.1) = 1. pressSectionArea writes these
        // same three values.
        paintSegmentedControl(canvas, T + 63, 3, std::min(static_cast<int>(std::floor(2 * level + 0.5)), 2),
                              kNoiseLevelLabels);
        // The two rows start 36 pixels apart, and pressSectionArea derives the parameter from that
        // spacing. Moving a row or changing their order means changing both places.
        switchRow(canvas, "Include DeRumble", T + 99, on(4));
        switchRow(canvas, "Protect Transients", T + 135, on(7));
        canvas.drawTextInBox("Click a value to type it.", kFontSansMedium, 11, kColourGrey, 433, f(B - 44), 160,
                             16, kAlignLeft, kAlignMiddle);
        canvas.drawTextInBox("Enter = apply \u00b7 Esc = cancel", kFontSansMedium, 11, kColourGrey, 433,
                             f(B - 28), 160, 16, kAlignLeft, kAlignMiddle);
    }
    if (!collapsed[3]) {
        const int T = sectionTop[3];
        sideTitle(canvas, "Automatic EQ", T);
        canvas.drawWrappedText(kTrebleHelp, kFontSansMedium, 11, kColourGrey, 433, f(T + 64), 158, 150, kAlignTop);
    }

    // Switched-off sections are dimmed in a pass of their own, because the veil has to lie over
    // faders and side panels that are already painted. Headers stay clear, as the veil starts 30
    // pixels below the section's top.
    for (int i = 0; i < kSectionCount; ++i) {
        if (collapsed[i] || sectionOn(*this, i))
            continue;
        const int T = sectionTop[i];
        const float bodyTop = f(T + 30);
        const float bodyHeight = f(sectionBottom[i] - T - 30);
        if (i == 3) {
            // The Low-pass column keeps working while Noise Reduction is off.
            constexpr int kLowpassFader = 16;
            // The veil is laid in two pieces, left and right of the column. With a centre of 350
            // and a width of 70 they would end at 315 and resume at 385.
            const int L = faderCenterX(kLowpassFader) - faderColumnWidth(kLowpassFader) / 2;
            const int R = L + faderColumnWidth(kLowpassFader);
            canvas.fillRect(0, bodyTop, f(L), bodyHeight, kColourBackground, kDimOpacity);
            canvas.fillRect(f(R), bodyTop, f(kScrollAreaWidth - R), bodyHeight, kColourBackground, kDimOpacity);
        } else {
            canvas.fillRect(0, bodyTop, kScrollAreaWidth, bodyHeight, kColourBackground, kDimOpacity);
        }
        // A translucent veil can't be taken back, so the row is covered with the opaque panel
        // colour and drawn a second time. Its position and parameter must match the first drawing
        // above.
        if (i == 1) {
            // Include DeRumble works without DeCrackle: its row stays undimmed.
            canvas.fillRect(429, f(T + 99), 166, 30, kColourPanel, 255);
            switchRow(canvas, "Include DeRumble", T + 99, on(4));
        }
    }

    // Top bar, in window coordinates.
    canvas.setOrigin(0, 0);
    // The clip still covers only the scrolling area; without the reset nothing of the top bar
    // would show.
    canvas.resetClip();
    canvas.fillRect(0, 0, kEditorWidth, kTopBarHeight, kColourTopBar, 255);
    canvas.drawLine(0, 75.5f, kEditorWidth, 75.5f, kColourLine, 1, false);
    canvas.drawLine(12, 39.5f, 592, 39.5f, kColourLineDark, 1, false);
    paintRecordIcon(canvas, 24, 20, 1.0f);
    canvas.drawTextInBox("TessaloomVQ", kFontSansBold, 16, kColourLight, 42, 6, 170, 28, kAlignLeft, kAlignMiddle);
    canvas.drawTextInBox("v1.9.7", kFontSansMedium, 12, kColourGrey, 200, 8, 70, 26, kAlignLeft, kAlignMiddle);

    const bool infoLit = infoHover || aboutOpen;
    canvas.strokeEllipse(258.5f, 7.5f, 25, 25, infoLit ? kColourAccent : kColourOutline, 1);
    const std::uint32_t glyph = infoLit ? kColourAccent : kColourText;
    canvas.fillEllipse(269.6f, 13.5f, 2.8f, 2.8f, glyph, 255);
    canvas.fillRoundRect(269.8f, 18, 2.4f, 8.5f, 1, glyph, 255);

    paintButton(canvas, kTopBarButtons[kButtonWindow], kTopBarButtonLabels[kButtonWindow], false, 0, 0, true);
    const Point windowChevron[3] = {{375.5f, 18.25f}, {379, 21.75f}, {382.5f, 18.25f}};
    canvas.strokePolyline(windowChevron, 3, kColourText, 1.4f, false);
    paintButton(canvas, kTopBarButtons[kButtonInvertOutput], kTopBarButtonLabels[kButtonInvertOutput], on(5),
                kColourAccent, kColourBackground, true);
    paintButton(canvas, kTopBarButtons[kButtonBypass], kTopBarButtonLabels[kButtonBypass], on(6), kColourBypass,
                kColourWhite, true);

    canvas.drawTextInBox("Preset", kFontSansMedium, 13, kColourGrey, 12, 45, 48, 26, kAlignLeft, kAlignMiddle);
    if (textEntry.field == kPresetNameField) {
        canvas.fillRoundRect(62, 45, 276, 26, 5, kColourFieldEditing, 255);
        canvas.strokeRoundRect(62.5f, 45.5f, 275, 25, 5, kColourAccent, 1, 255);
        paintTextEntry(canvas, 62, 45, 276, 26, false);
    } else {
        canvas.fillRoundRect(62, 45, 276, 26, 5, kColourField, 255);
        // The open menu is recognised as the preset menu only by its position, 2 pixels under this
        // box (45 + 26 + 2 = 73). If that menu opens elsewhere, these numbers have to follow or
        // the box loses its highlight.
        const bool presetMenuOpen = menu.open && menu.x == 62 && menu.y == 73;
        canvas.strokeRoundRect(62.5f, 45.5f, 275, 25, 5, presetMenuOpen ? kColourOutline : kColourFieldOutline, 1,
                               255);
        const std::string name = currentPresetNameUtf8();
        if (name.empty())
            canvas.drawTextInBox("No preset", kFontSansMedium, 13, kColourGrey, 72, 45, 242, 26, kAlignLeft,
                                 kAlignMiddle);
        else
            canvas.drawTextInBox(isPresetModified() ? name + " *" : name, kFontSansMedium, 13, kColourBright, 72, 45,
                                 242, 26, kAlignLeft, kAlignMiddle);
        const Point presetChevron[3] = {{318, 56}, {322, 60}, {326, 56}};
        canvas.strokePolyline(presetChevron, 3, kColourText, 1.6f, false);
    }
    // Update and Delete are drawn as unavailable without a current preset. This affects the
    // drawing only, so the press has to make its own check, as pressTopBar does for Update.
    const bool hasPreset = !controller->currentPresetName.empty();
    paintButton(canvas, kTopBarButtons[kButtonSaveAs], kTopBarButtonLabels[kButtonSaveAs], false, 0, 0, true);
    paintButton(canvas, kTopBarButtons[kButtonUpdate], kTopBarButtonLabels[kButtonUpdate], false, 0, 0, hasPreset);
    paintButton(canvas, kTopBarButtons[kButtonDelete], kTopBarButtonLabels[kButtonDelete], false, 0, 0, hasPreset);

    const int m = maxScroll();
    const int trackHeight = H - 80;
    // With nothing to scroll, m is 0 and would be a divisor below; a very short window has no room
    // for a bar either.
    if (m > 0 && trackHeight > 20) {
        const float L = f(trackHeight);
        canvas.fillRoundRect(606, 78, 6, L, 3, kColourTopBar, 255);
        // The thumb takes the share of the track that the visible part has of the content, but at
        // least 28 pixels so that it can be grabbed. With a track of 400 and half the content
        // visible it is 200 long; scrolled halfway, its top is at 100 + 78 = 178. pressScrollbar
        // repeats this layout in integers.
        const float thumb = std::max(L * f(H - kTopBarHeight) / f(contentHeight), 28.0f);
        const float top = (L - thumb) * f(scrollOffset) / f(m) + 78.0f;
        canvas.fillRoundRect(606, top, 6, thumb, 3, scrollbarDragging ? kColourAccent : kColourOutline, 255);
    }

    // Drawn last so that the window's edge stays visible over the backgrounds and the top bar.
    canvas.strokeRoundRect(0.5f, 0.5f, 613, f(H - 1), 0, kColourLine, 1, 255);
}

} // namespace ktr::ui
