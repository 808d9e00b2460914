#include "restoration/decrackle/band_floor_tracker.h"

#include "dsp/cpu_features.h"
#include "dsp/hann_window.h"
#include "dsp/fft_input_order.h"
#include "dsp/power_of_two.h"

#include <algorithm>
#include <cmath>

#if defined(__x86_64__) || defined(_M_X64)
#include <immintrin.h>
#endif

namespace ktr {

namespace {

constexpr double kFramesPerSecondDivisor = 375.0; // N ~ rate / 375: 128 at 48 kHz
constexpr double kSpanSeconds = 1.5;
constexpr double kUntouched = 1e30;
constexpr double kSilentFrame = 1e-20;
constexpr double kFloorFactor = 1.5;

#if defined(__x86_64__) || defined(_M_X64)
// The windowed frame written in the transform's input order: the products
// of the ring's samples and the window in natural order, eight at a time
// from whole runs of the ring, then each placed with a zero imaginary part
// (the same products as written index by index). n is a multiple of 8.
__attribute__((KTR_TARGET_AVX512)) void placeFrameAvx512(const double* ring, std::int64_t first,
                                                         std::int64_t mask, const double* window,
                                                         const std::int32_t* naturalIndex, std::int32_t n,
                                                         double* products, std::complex<double>* out)
{
    for (std::int32_t i = 0; i < n; i += 8) {
        const std::int64_t at = (first + i) & mask;
        __m512d v;
        if (at + 8 <= mask + 1) {
            v = _mm512_loadu_pd(ring + at);
        } else {
            for (std::int32_t j = 0; j < 8; ++j) products[i + j] = ring[(first + i + j) & mask];
            v = _mm512_loadu_pd(products + i);
        }
        _mm512_storeu_pd(products + i, _mm512_mul_pd(v, _mm512_loadu_pd(window + i)));
    }
    double* placed = reinterpret_cast<double*>(out);
    for (std::int32_t p = 0; p < n; ++p)
        _mm_storeu_pd(placed + 2 * p, _mm_load_sd(products + naturalIndex[p]));
}
#endif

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
    placedIndex.resize(static_cast<std::size_t>(fftSize));
    const FftInputOrder order(fft);
    for (std::int32_t i = 0; i < fftSize; ++i) placedIndex[static_cast<std::size_t>(order(i))] = i;
    windowedFrame.resize(static_cast<std::size_t>(fftSize));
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
#if defined(__x86_64__) || defined(_M_X64)
    static const bool useAvx512 = cpuHasAvx512();
    if (useAvx512 && fftSize % 8 == 0) {
        placeFrameAvx512(ring, first, mask, window.data(), placedIndex.data(), fftSize, windowedFrame.data(),
                         spectrum.data());
    } else
#endif
    {
        for (std::int32_t i = 0; i < fftSize; ++i)
            spectrum[static_cast<std::size_t>(order(i))] = {
                ring[(first + i) & mask] * window[static_cast<std::size_t>(i)], 0.0};
    }
    order.transform(fft, spectrum, false);

    // The bands are consecutive runs of bins (their edges ascend): each
    // band's sum runs in a register, in bin order from 0.0, and the bands'
    // chains of additions overlap.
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
