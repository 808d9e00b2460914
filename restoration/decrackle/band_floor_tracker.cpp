#include "restoration/decrackle/band_floor_tracker.h"

#include "dsp/hann_window.h"
#include "dsp/fft_input_order.h"
#include "dsp/power_of_two.h"

#include <algorithm>
#include <cmath>

namespace ktr {

namespace {

constexpr double kFramesPerSecondDivisor = 375.0; // N ~ rate / 375: 128 at 48 kHz
constexpr double kSpanSeconds = 1.5;
constexpr double kUntouched = 1e30;
constexpr double kSilentFrame = 1e-20;
constexpr double kFloorFactor = 1.5;

} // namespace

std::int32_t BandFloorTracker::bandIndexOf(double frequency)
{
    std::int32_t i = 0;
    while (i < kBandCount - 1 && frequency >= bandEdges[i + 1]) ++i;
    return i;
}

void BandFloorTracker::init(double rate)
{
    sampleRate = rate;
    fftSize = nextPowerOfTwo(static_cast<std::int32_t>(std::lround(rate / kFramesPerSecondDivisor)));
    fft.init(fftSize);
    window.resize(static_cast<std::size_t>(fftSize));
    computePeriodicHannWindow(fftSize, window.data());
    spectrum.assign(static_cast<std::size_t>(fftSize), {0.0, 0.0});
    sectionFrames =
        std::max(static_cast<std::int32_t>(std::lround(rate * kSpanSeconds / (fftSize / 2) * 0.125)), 8);

    binBand.assign(static_cast<std::size_t>(fftSize / 2 + 1), 0);
    std::fill(std::begin(binsInBand), std::end(binsInBand), 0);
    for (std::int32_t i = 0; i <= fftSize / 2; ++i) {
        const std::int32_t band = bandIndexOf(i * rate / fftSize);
        binBand[static_cast<std::size_t>(i)] = band;
        if (i > 0) ++binsInBand[band];
    }
    reset();
}

void BandFloorTracker::reset()
{
    lastFrameEnd = 0;
    signalStart = -1;
    framesInSection = 0;
    sectionIndex = 0;
    frameCount = 0;
    for (std::int32_t j = 0; j < kBandCount; ++j) {
        bandPower[j] = 0.0;
        runningMin[j] = kUntouched;
        bandFloor[j] = 0.0;
        for (auto& section : sections) section[j] = kUntouched;
    }
}

void BandFloorTracker::analyseFrame(const double* ring, std::int64_t mask, std::int64_t written)
{
    lastFrameEnd = written;
    const std::int64_t first = written - fftSize;
    // The windowed frame goes straight to the places the butterflies want,
    // which saves the transform its permutation pass (same values, same places).
    const FftInputOrder order(fft);
    for (std::int32_t i = 0; i < fftSize; ++i)
        spectrum[static_cast<std::size_t>(order(i))] = {ring[(first + i) & mask] * window[static_cast<std::size_t>(i)],
                                                        0.0};
    order.transform(fft, spectrum, false);

    // The bands are consecutive runs of bins (their edges ascend), so each
    // band's sum runs in a register, in bin order from 0.0 as before, and
    // the bands' chains of additions overlap.
    for (std::int32_t j = 0, i = 1; j < kBandCount; ++j) {
        const std::int32_t end = i + binsInBand[j];
        double sum = 0.0;
        for (; i < end; ++i) sum += std::norm(spectrum[static_cast<std::size_t>(i)]);
        framePower[j] = sum;
    }
    double total = 0.0;
    for (double p : framePower) total += p;
    if (total <= kSilentFrame) return;
    if (signalStart < 0) {
        std::int32_t i = 0;
        while (i < fftSize - 1 && ring[(first + i) & mask] == 0.0) ++i;
        signalStart = first + i;
    }
    if (first < signalStart) return;

    for (std::int32_t j = 0; j < kBandCount; ++j) {
        const double mean = binsInBand[j] > 0 ? framePower[j] / binsInBand[j] : 0.0;
        bandPower[j] = frameCount == 0 ? mean : 0.7 * bandPower[j] + 0.3 * mean;
        runningMin[j] = std::min(runningMin[j], bandPower[j]);
    }
    ++frameCount;
    ++framesInSection;
    if (framesInSection >= sectionFrames) {
        std::copy(std::begin(runningMin), std::end(runningMin), sections[sectionIndex]);
        sectionIndex = (sectionIndex + 1) % kSectionCount;
        std::fill(std::begin(runningMin), std::end(runningMin), kUntouched);
        framesInSection = 0;
    }
    for (std::int32_t k = 0; k < kBandCount; ++k) {
        double lowest = runningMin[k];
        for (const auto& section : sections) lowest = std::min(lowest, section[k]);
        bandFloor[k] = kFloorFactor * lowest;
    }
}

} // namespace ktr
