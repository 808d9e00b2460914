#pragma once
// Test scenes for the click detector: backgrounds, click shapes at known
// positions, and a run of the detector block by block that keeps every
// merged region once, in the block that holds its start.

#include "restoration/declick/declicker.h"
#include "tests/restoration/declick/declick_fixture.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace ktr::test {

enum class Background { White, Pink, Tone };
enum class Shape { Spike, Burst, Tick, Thump };

inline const char* name(Background b)
{
    return b == Background::White ? "white" : b == Background::Pink ? "pink" : "tone";
}
inline const char* name(Shape s)
{
    return s == Shape::Spike ? "spike" : s == Shape::Burst ? "burst" : s == Shape::Tick ? "tick" : "thump";
}

// A background of RMS about 0.01.
inline std::vector<double> background(Background kind, std::int64_t length, double rate, std::uint64_t seed)
{
    std::vector<double> white = gaussianNoise(length, 0.01, seed);
    if (kind == Background::White)
        return white;
    if (kind == Background::Pink) {
        // A three-pole approximation of a 1/f spectrum, scaled back to RMS 0.01.
        std::vector<double> x(white.size());
        double b0 = 0, b1 = 0, b2 = 0;
        for (std::size_t k = 0; k < x.size(); ++k) {
            b0 = 0.99765 * b0 + white[k] * 0.0990460;
            b1 = 0.96300 * b1 + white[k] * 0.2965164;
            b2 = 0.57000 * b2 + white[k] * 1.0526913;
            x[k] = (b0 + b1 + b2 + white[k] * 0.1848) / 3.2;
        }
        return x;
    }
    // A harmonic tone at 0.01 RMS with a quarter of that in noise.
    std::vector<double> x(white.size());
    for (std::size_t k = 0; k < x.size(); ++k) {
        const double t = static_cast<double>(k) / rate;
        double v = 0.0;
        for (int h = 1; h <= 6; ++h) v += std::sin(2 * std::numbers::pi * 220.0 * h * t + h) / h;
        x[k] = 0.0105 * v + 0.25 * white[k];
    }
    return x;
}

struct PlacedClick {
    std::int64_t start;
    std::int64_t end;
};

// Adds one click of the shape peaking at `amplitude` from `at`; returns its span.
inline PlacedClick addClick(std::vector<double>& x, Shape shape, std::int64_t at, double amplitude, double rate,
                            TestNoise& random)
{
    const auto put = [&](std::int64_t k, double v) {
        if (k >= 0 && k < static_cast<std::int64_t>(x.size())) x[static_cast<std::size_t>(k)] += v;
    };
    const double sign = random.next() < 0 ? -1.0 : 1.0;
    switch (shape) {
    case Shape::Spike:
        put(at, sign * amplitude);
        return {at, at + 1};
    case Shape::Burst: {
        const auto n = static_cast<std::int64_t>(2 + std::floor((random.next() + 1.0) * 9.5));  // 2..20
        for (std::int64_t k = 0; k < n; ++k) {
            const double envelope = std::sin(std::numbers::pi * (static_cast<double>(k) + 0.5) / static_cast<double>(n));
            put(at + k, sign * amplitude * envelope * (k % 2 == 0 ? 1.0 : -0.7));
        }
        return {at, at + n};
    }
    case Shape::Tick: {
        // Eight samples of a 12 kHz carrier under a Hann window: nothing below 8 kHz to speak of.
        for (std::int64_t k = 0; k < 8; ++k) {
            const double w = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * (static_cast<double>(k) + 1.0) / 9.0);
            put(at + k, sign * amplitude * w * std::cos(2 * std::numbers::pi * 12000.0 * static_cast<double>(k) / rate));
        }
        return {at, at + 8};
    }
    case Shape::Thump: {
        const double f = 60.0 + (random.next() + 1.0) * 120.0;             // 60..300 Hz
        const double ms = 5.0 + (random.next() + 1.0) * 12.5;              // 5..30 ms
        const auto n = static_cast<std::int64_t>(ms * 0.001 * rate);
        const double decay = 5.0 / static_cast<double>(n);
        for (std::int64_t k = 0; k < n; ++k)
            put(at + k, sign * amplitude * std::exp(-decay * static_cast<double>(k)) *
                            std::sin(2 * std::numbers::pi * f * static_cast<double>(k) / rate + 0.5 * std::numbers::pi));
        return {at, at + n};
    }
    }
    return {at, at};
}

struct Scene {
    std::vector<double> signal;
    std::vector<PlacedClick> clicks;
};

// `count` clicks of a shape at `levelDb` over the background RMS, 60 to 90 ms
// apart and jittered against the block grid, after a second of background.
inline Scene clickScene(Background kind, Shape shape, double levelDb, std::int32_t count, double rate,
                        std::uint64_t seed)
{
    TestNoise random(seed * 7919 + 13);
    const auto spacing = static_cast<std::int64_t>(0.06 * rate);
    const std::int64_t length = static_cast<std::int64_t>(rate) + (count + 2) * (spacing + spacing / 2);
    Scene scene{background(kind, length, rate, seed), {}};
    double sum = 0.0;
    for (double v : scene.signal) sum += v * v;
    const double rms = std::sqrt(sum / static_cast<double>(scene.signal.size()));
    const double amplitude = rms * std::pow(10.0, levelDb / 20.0);
    std::int64_t at = static_cast<std::int64_t>(rate);
    for (std::int32_t i = 0; i < count; ++i) {
        scene.clicks.push_back(addClick(scene.signal, shape, at, amplitude, rate, random));
        at = scene.clicks.back().end + spacing + static_cast<std::int64_t>((random.next() + 1.0) * 0.015 * rate);
    }
    return scene;
}

// Runs the stage over x with the given DeClick settings and collects every
// merged region once, from the block whose range holds its start.
inline std::vector<ClickRegion> detectAll(DeClicker& d, const std::vector<double>& x, DeClickSettings settings)
{
    settings.on = false;  // the driver only analyses; the blocks are detected here
    d.setSettings(settings);
    std::vector<ClickRegion> found;
    std::int64_t next = 0;
    std::vector<double> processed(1024), dry(1024);
    for (std::size_t at = 0; at < x.size(); at += 1024) {
        const auto n = static_cast<std::int32_t>(std::min<std::size_t>(1024, x.size() - at));
        d.process(x.data() + at, processed.data(), dry.data(), n, nullptr);
        for (; next < d.blockStart; next += d.blockSize) {
            d.detect(std::max<std::int64_t>(next - d.lookBack, 0), next + d.blockSize + d.lookAhead);
            for (const ClickRegion& r : d.mergedRegions)
                if (r.start >= next && r.start < next + d.blockSize) found.push_back(r);
        }
    }
    return found;
}

struct Score {
    std::int32_t hits = 0;
    std::int32_t clicks = 0;
    std::int32_t lowFrequencyHits = 0;
    std::int32_t regions = 0;      // without the near-threshold kind
    std::int32_t trueRegions = 0;  // of those, overlapping a click within 1 ms
};

inline bool nearClick(const ClickRegion& r, const PlacedClick& c, std::int64_t slack)
{
    return r.start < c.end + slack && r.end > c.start - slack;
}

inline Score score(const std::vector<ClickRegion>& found, const std::vector<PlacedClick>& clicks, double rate)
{
    const auto slack = static_cast<std::int64_t>(0.001 * rate);
    Score s;
    s.clicks = static_cast<std::int32_t>(clicks.size());
    for (const PlacedClick& c : clicks) {
        bool hit = false;
        bool lowFrequency = false;
        for (const ClickRegion& r : found)
            if (nearClick(r, c, slack)) {
                hit = true;
                lowFrequency = lowFrequency || r.lowFrequency != 0;
            }
        s.hits += hit;
        s.lowFrequencyHits += hit && lowFrequency;
    }
    for (const ClickRegion& r : found) {
        if ((r.kind & ~kKindEventModel) == kKindNearThreshold) continue;
        ++s.regions;
        for (const PlacedClick& c : clicks)
            if (nearClick(r, c, slack)) {
                ++s.trueRegions;
                break;
            }
    }
    return s;
}

} // namespace ktr::test
