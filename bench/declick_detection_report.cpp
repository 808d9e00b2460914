// Prints the click detector's recall and precision curves per click shape,
// level and background at Threshold 5 (48 kHz), and its false regions per
// minute per band on click-free material. A figure-printing tool, not a
// benchmark: run it after changing the detector.
//
//   declick_detection_report [clicks per point, default 40]

#include "restoration/declick/declicker.h"
#include "tests/restoration/declick/click_scenes.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

using namespace ktr;
using namespace ktr::test;

// Builds a synthetic scene for each background, shape and level, runs a fresh detector over it and
// scores the regions found against the known click positions. Then it runs the detector on
// material without clicks, where every region counts as false. Creating a new DeClicker each time
// keeps state from one scene out of the next.
int main(int argc, char** argv)
{
    // Being constexpr, it can be read in the falseRates lambda, which captures nothing.
    constexpr double kRate = 48000.0;
    const std::int32_t count = argc > 1 ? std::atoi(argv[1]) : 40;
    const double levels[] = {6, 12, 18, 24, 30, 40};
    const Background backgrounds[] = {Background::White, Background::Pink, Background::Tone};
    const Shape shapes[] = {Shape::Spike, Shape::Burst, Shape::Tick, Shape::Thump};

    std::printf("recall %% (low-frequency flag %% of hits) [precision %%] at Threshold 5, %d clicks per point\n", count);
    std::printf("%-6s %-6s", "bg", "shape");
    for (double l : levels) std::printf("  %12.0f dB", l);
    std::printf("\n");
    for (Background bg : backgrounds) {
        for (Shape shape : shapes) {
            std::printf("%-6s %-6s", name(bg), name(shape));
            for (double level : levels) {
                const Scene scene = clickScene(bg, shape, level, count, kRate, 1 + static_cast<std::uint64_t>(level));
                auto d = std::make_unique<DeClicker>();
                d->init(kRate);
                const Score s = score(detectAll(*d, scene.signal, DeClickSettings{}), scene.clicks, kRate);
                // With no hits the flag share prints 0; with no regions precision prints 100,
                // since nothing false was reported. Each cell is 17 characters wide, matching the
                // level headings, so change both together.
                std::printf("  %3.0f (%3.0f) [%3.0f]", 100.0 * s.hits / s.clicks,
                            s.hits > 0 ? 100.0 * s.lowFrequencyHits / s.hits : 0.0,
                            s.regions > 0 ? 100.0 * s.trueRegions / s.regions : 100.0);
            }
            std::printf("\n");
        }
    }

    std::printf("\nfalse regions per minute on click-free material (60 s), by the kind bits they carry\n");
    std::printf("%-6s %8s %8s %8s %8s %8s %8s %8s\n", "bg", "band0", "band1", "band2", "band3", "level", "near", "merged");
    // Columns overlap: a region with kind bits 0 and 2 set adds one to band0, band2 and merged.
    // The near column takes only regions with no kind bit besides kKindNearThreshold and,
    // optionally, kKindEventModel.
    const auto falseRates = [](const char* label, const std::vector<double>& x) {
        auto d = std::make_unique<DeClicker>();
        d->init(kRate);
        const std::vector<ClickRegion> found = detectAll(*d, x, DeClickSettings{});
        int counts[7] = {};
        for (const ClickRegion& r : found) {
            for (int b = 0; b < 4; ++b) counts[b] += (r.kind >> b) & 1;
            counts[4] += (r.kind & kKindLevelRun) != 0;
            counts[5] += (r.kind & ~kKindEventModel) == kKindNearThreshold;
            counts[6] += 1;
        }
        // Derived from the signal's length, so the rates hold for other durations: 2,880,000
        // samples / 48000 / 60 = 1 minute.
        const double minutes = static_cast<double>(x.size()) / kRate / 60.0;
        std::printf("%-6s", label);
        for (int c : counts) std::printf(" %8.1f", c / minutes);
        std::printf("\n");
    };
    const auto minute = static_cast<std::int64_t>(60 * kRate);
    for (Background bg : backgrounds) falseRates(name(bg), background(bg, minute, kRate, 77));
    falseRates("music", music(minute, kRate));
    return 0;
}
