// Painting whole editor-sized frames: the editor repaints the full window on
// every change, so this is the cost of one repaint (with the glyph cache warm
// after the first frame).
#include <benchmark/benchmark.h>

#include <string>

#include "editor/canvas/canvas.h"

namespace {

using ktr::Canvas;
using ktr::Point;
using ktr::Rect;

void paintFader(Canvas& canvas, float cx, float top, float value, const std::string& label, const std::string& text) {
  const float trackTop = top + 60, trackHeight = 150;
  canvas.drawTextInBox(label, ktr::kFontSansSemiBold, 13, 0xE6E8EB, cx - 48, top + 38, 96, 17, ktr::kAlignCentre,
                       ktr::kAlignMiddle);
  canvas.fillRoundRect(cx - 3, trackTop, 6, trackHeight, 3, 0x2A2E34, 255);
  const float fill = trackHeight * value;
  canvas.fillRoundRect(cx - 3, trackTop + trackHeight - fill, 6, fill, 3, 0xE0A43A, 255);
  // Eleven ticks 15 units apart; numbers 0, 5 and 10 are 8 long, the others 4.
  for (int tick = 0; tick <= 10; ++tick) {
    const float y = trackTop + trackHeight * static_cast<float>(tick) / 10.0f + 0.5f;
    canvas.drawLine(cx + 10, y, cx + (tick % 5 == 0 ? 18.0f : 14.0f), y, 0x4A5058, 1, false);
  }
  const float thumbY = trackTop + trackHeight - fill;
  canvas.fillEllipse(cx - 9, thumbY - 9, 18, 18, 0xF0F0F0, 255);
  canvas.strokeEllipse(cx - 9, thumbY - 9, 18, 18, 0x1B1E22, 1.5f);
  // The outline sits half a unit inside the 74 by 22 box that the text is centred in.
  canvas.strokeRoundRect(cx - 36.5f, trackTop + trackHeight + 12.5f, 73, 21, 4, 0x3A4048, 1, 255);
  canvas.drawTextInBox(text, ktr::kFontMonoSemiBold, 12, 0xE0A43A, cx - 37, trackTop + trackHeight + 12, 74, 22,
                       ktr::kAlignCentre, ktr::kAlignMiddle);
}

// Paints back to front, since later shapes cover earlier ones. The origin and clip it changes are
// put back before the end, so repeated frames start alike.
void paintFrame(Canvas& canvas, float scale) {
  canvas.resize(614, 1018, scale);
  canvas.fillRect(0, 0, 614, 1018, 0x1B1E22, 255);

  // Top bar.
  canvas.fillRect(0, 0, 614, 76, 0x15171A, 255);
  canvas.drawTextInBox("TessaloomVQ", ktr::kFontSansBold, 20, 0xF0F0F0, 16, 8, 240, 30, ktr::kAlignLeft,
                       ktr::kAlignMiddle);
  canvas.drawTextInBox("Factory default \xC2\xB7 modified", ktr::kFontSansMedium, 12, 0x9AA3AE, 16, 42, 250, 26,
                       ktr::kAlignLeft, ktr::kAlignMiddle);
  const char* buttons[] = {"Window", "Invert Output", "Bypass", "Presets", "Save as\xE2\x80\xA6", "Reset"};
  for (int i = 0; i < 6; ++i) {
    // Two rows of three, 108 apart, so 96-wide buttons leave gaps of 12; i = 4 lands at x 398, y
    // 45.
    const float x = 290.0f + static_cast<float>(i % 3) * 108.0f, y = i < 3 ? 7.0f : 45.0f;
    if (i == 2) {
      canvas.fillRoundRect(x, y, 96, 26, 5, 0xC0392B, 255);
    } else {
      canvas.strokeRoundRect(x + 0.5f, y + 0.5f, 95, 25, 5, 0x6A7380, 1, 255);
    }
    canvas.drawTextInBox(buttons[i], ktr::kFontSansSemiBold, 12, 0xE6E8EB, x, y, 96, 26, ktr::kAlignCentre,
                         ktr::kAlignMiddle);
  }
  // Centred on y 20, the middle of the first button, near its right edge.
  const Point chevron[3] = {{375.5f, 18.25f}, {379, 21.75f}, {382.5f, 18.25f}};
  canvas.strokePolyline(chevron, 3, 0xE6E8EB, 1.4f, false);
  canvas.drawLine(0, 75.5f, 614, 75.5f, 0x2A2E34, 1, false);

  // Four sections with their faders, scrolling below the bar.
  const Rect bar = canvas.clipRect();
  // The clip is set before the origin moves and restored after the origin returns to 0, so both
  // use window coordinates. From here a y of 0 means the bar's lower edge.
  canvas.setClip(0, 76, 614, 1018 - 76);
  canvas.setOrigin(0, 76);
  const char* titles[] = {"DECLICK", "DECRACKLE", "NOISE REDUCTION", "TREBLE RECOVERY"};
  const char* subtitles[] = {"clicks & pops \xC2\xB7 before crackle stage", "fine crackle",
                             "content \xC2\xB7 noise \xC2\xB7 transients", "part of Noise Reduction"};
  const int faders[] = {5, 3, 6, 3};
  float top = 0;
  int index = 0;
  for (int section = 0; section < 4; ++section) {
    canvas.fillRoundRect(8, top + 6, 598, 222, 8, 0x22262B, 255);
    // Section 2 is drawn switched off: grey pill, knob on the left. The others get the amber pill
    // with the knob on the right.
    canvas.fillRoundRect(20, top + 14, 34, 18, 9, section == 2 ? 0x3A4048 : 0xE0A43A, 255);
    canvas.fillEllipse(section == 2 ? 22.0f : 38.0f, top + 16, 14, 14, 0xF0F0F0, 255);
    canvas.drawTextInBox(titles[section], ktr::kFontSansBold, 12, 0xF0F0F0, 60, top + 10, 200, 26, ktr::kAlignLeft,
                         ktr::kAlignMiddle);
    // The title starts at 60, so adding 64 to its measured width leaves a gap of 4; the width
    // passed below keeps the box's right edge at 560.
    const float subtitleX = Canvas::labelWidth(titles[section], ktr::kFontSansBold, 12) + 64;
    canvas.drawTextInBox(subtitles[section], ktr::kFontSansMedium, 11, 0x9AA3AE, subtitleX, top + 10, 560 - subtitleX,
                         26, ktr::kAlignLeft, ktr::kAlignMiddle);
    for (int f = 0; f < faders[section]; ++f, ++index) {
      const float cx = 64.0f + static_cast<float>(f) * 100.0f;
      // Spreads the thumbs without random numbers, so each frame has the same content: index 1
      // gives 0.37, 2 gives 0.74, 3 gives 0.11. The index runs on across sections, which makes the
      // 17 labels differ.
      const float value = static_cast<float>((index * 37) % 100) / 100.0f;
      paintFader(canvas, cx, top, value, "Threshold " + std::to_string(index),
                 "\xE2\x88\x92" + std::to_string(index) + ".5 dB");
    }
    top += 236;
  }
  // The literal is split before the 5 because a hex escape takes in all hex digits that follow it.
  // After four steps of 236, top is 944, so the text starts at 924, inside the 942 units left
  // below the bar.
  canvas.drawWrappedText("Tonal \xE2\x88\x92" "5 \xE2\x80\xA6 +5 Noise. Enter = apply \xC2\xB7 Esc = cancel. "
                         "Double-click a fader to type its value.",
                         ktr::kFontSansMedium, 12, 0xC8CDD3, 16, top - 20, 580, 40, ktr::kAlignTop);
  canvas.setOrigin(0, 0);
  canvas.restoreClip(bar);

  // Scrollbar.
  canvas.fillRoundRect(604, 80, 6, 934, 3, 0x22262B, 255);
  canvas.fillRoundRect(604, 80, 6, 400, 3, 0x4A5058, 255);
}

// The scale argument is in percent, so 150 paints at 1.5. One canvas serves all iterations, which
// keeps its buffers out of the repeated cost.
void BM_PaintFullFrame(benchmark::State& state) {
  const float scale = static_cast<float>(state.range(0)) / 100.0f;
  Canvas canvas;
  paintFrame(canvas, scale);  // fills the glyph cache and grows the buffers
  for (auto _ : state) {
    paintFrame(canvas, scale);
    // Together these make the compiler treat the pixels as read, so the painting can't be dropped
    // as unused work.
    benchmark::DoNotOptimize(canvas.pixelData());
    benchmark::ClobberMemory();
  }
  state.SetLabel("614 x 1018 at scale " + std::to_string(scale).substr(0, 4));
}
BENCHMARK(BM_PaintFullFrame)->Arg(100)->Arg(150)->Arg(200)->Unit(benchmark::kMillisecond);

void BM_PaintFirstFrame(benchmark::State& state) {
  // A new window's first paint at an unused size: every glyph rasterised anew.
  float size = 0.0f;
  for (auto _ : state) {
    Canvas canvas;
    // Sixteenths are exact in float, so the twenty scales are distinct, from 1.0625 to 2.25.
    size += 1.0f / 16.0f;
    paintFrame(canvas, 1.0f + size);
    benchmark::DoNotOptimize(canvas.pixelData());
  }
}
// The count is fixed because each iteration paints at a larger scale; a count chosen by the
// library would change the mix of sizes behind the mean time.
BENCHMARK(BM_PaintFirstFrame)->Iterations(20)->Unit(benchmark::kMillisecond);

}  // namespace
