// DeClicker::analyzeDetectionBand: decimation, prediction-error envelope,
// running RMS and robust normalisation of one detection band.

#include "restoration/declick/declicker.h"
#include "restoration/declick/mirrored_index.h"
#include "restoration/declick/ring_span.h"
#include "restoration/declick/scratch_size.h"
#include "restoration/declick/window_rms.h"

#include "dsp/symmetric_fir.h"

#include <algorithm>
#include <cmath>

namespace ktr {

namespace {

constexpr std::int32_t kSumChunk = 256;

// Calls body(ring index, offset in the run, length) for the contiguous
// stretches of the ring positions [first, first + count).
template <typename Body>
void forRingStretches(std::int64_t first, std::int32_t count, std::int64_t mask, Body&& body)
{
    std::int32_t done = 0;
    while (done < count) {
        const std::int64_t at = (first + done) & mask;
        const auto length = static_cast<std::int32_t>(std::min<std::int64_t>(count - done, mask + 1 - at));
        body(static_cast<std::size_t>(at), done, length);
        done += length;
    }
}

} // namespace

void DeClicker::analyzeDetectionBand(DetectionBand& band)
{
    const std::int64_t d = band.decimation;
    const std::int32_t f = band.firHalfLength;
    const std::int32_t w = band.windowLength;
    const std::int32_t p = band.lpcOrder;
    const std::int32_t h = band.rmsLength;
    const std::int64_t n = written;
    const std::int64_t bandMask = static_cast<std::int64_t>(band.errorRing.size()) - 1;

    // 1. Decimation: the FIR only at the kept positions, its symmetric taps
    // folded; read and written in place where the spans do not wrap, else
    // through linear copies.
    if (d > 1 && d * band.decimatedPosition + f < n) {
        const std::int64_t first = band.decimatedPosition;
        const std::int64_t end = (n - 1 - f) / d + 1;
        const auto outputs = static_cast<std::int32_t>(end - first);
        const std::int64_t from = d * first - f;
        const auto span = static_cast<std::size_t>(d * (end - 1 - first) + 2 * f + 1);
        const double* input = ringStretch(detectionRing, ringMask, from, static_cast<std::int64_t>(span));
        if (input == nullptr) {
            growTo(analysisScratch, span);
            for (std::size_t j = 0; j < span; ++j) {
                const std::int64_t x = from + static_cast<std::int64_t>(j);
                analysisScratch[j] = x < 0 ? 0.0 : detectionRing[static_cast<std::size_t>(x & ringMask)];
            }
            input = analysisScratch.data();
        }
        const auto step = static_cast<std::int32_t>(d);
        double* output = ringStretch(band.decimatedRing, bandMask, first, outputs);
        if (output != nullptr) {
            symmetricFir(band.decimationFir.data(), f, input, output, outputs, step);
        } else {
            growTo(envelopeScratch, static_cast<std::size_t>(outputs));
            symmetricFir(band.decimationFir.data(), f, input, envelopeScratch.data(), outputs, step);
            for (std::int32_t l = 0; l < outputs; ++l)
                band.decimatedRing[static_cast<std::size_t>((first + l) & bandMask)] = envelopeScratch[l];
        }
        band.decimatedPosition = end;
    }
    const std::int64_t available = d > 1 ? band.decimatedPosition : n;
    const SampleSource source = d > 1 ? SampleSource{band.decimatedRing.data(), bandMask}
                                      : SampleSource{detectionRing.data(), ringMask};

    // 2. Error envelope, one model per window of w outputs.
    const std::int64_t lookPast = std::max(w / 2, 2 * p);
    while (available >= band.windowIndex * w + w + lookPast) {
        const std::int64_t a = band.windowIndex * w;
        double* output = ringStretch(band.errorRing, bandMask, a, w);
        if (output != nullptr) {
            lpcErrorEnvelope(source, a, w, w, p, output, envelopeWork);
        } else {
            growTo(envelopeScratch, static_cast<std::size_t>(w));
            lpcErrorEnvelope(source, a, w, w, p, envelopeScratch.data(), envelopeWork);
            for (std::int32_t k = 0; k < w; ++k)
                band.errorRing[static_cast<std::size_t>((a + k) & bandMask)] = envelopeScratch[k];
        }
        band.errorEnd = a + w;
        band.windowIndex += 1;
    }

    // Running window sums are rebuilt at the start of every call: what a
    // position reads changes once the signal start is known and as the fill
    // grows, so a sum carried across calls would keep the difference.
    const std::int64_t before = h / 2;
    const std::int64_t after = h - before - 1;
    const std::int64_t m = mirrorStart(firstSignalPosition, d);
    const auto at = [bandMask](const std::vector<double>& ring, std::int64_t x) {
        return ring[static_cast<std::size_t>(x & bandMask)];
    };

    // The window sums run serially in chunks; the square roots and
    // divisions of a chunk, independent of each other, follow over
    // contiguous ring stretches, two at a time.
    double sums[kSumChunk];

    // 3. RMS of the error.
    std::int64_t t = band.rmsEnd;
    if (t < band.errorEnd - after) {
        const std::int64_t last = band.errorEnd;
        const std::int64_t stop = band.errorEnd - after;
        const double* error = band.errorRing.data();
        const auto square = [&](std::int64_t x) {
            const double v = error[static_cast<std::size_t>(mirroredIndex(x, m, last) & bandMask)];
            return v * v;
        };
        double sum = 0.0;
        for (std::int64_t x = t - before; x <= t + after; ++x) sum += square(x);
        while (t < stop) {
            const std::int64_t first = t;
            const auto count = static_cast<std::int32_t>(std::min<std::int64_t>(stop - t, kSumChunk));
            for (std::int32_t i = 0; i < count; ++i, ++t) {
                sums[i] = sum;
                sum += square(t + 1 + after);
                sum -= square(t - before);
            }
            forRingStretches(first, count, bandMask, [&](std::size_t at, std::int32_t from, std::int32_t length) {
                rmsOfSums(sums + from, length, h, 1e-12, band.rmsRing.data() + at);
            });
        }
        band.rmsEnd = t;
    }

    // 4. Normalisation by the RMS of the error limited to four times its
    // local RMS, so that a click hardly raises its own reference.
    std::int64_t k = band.normalizedEnd;
    if (k < band.rmsEnd - after) {
        const std::int64_t last = band.rmsEnd;
        const std::int64_t stop = band.rmsEnd - after;
        const auto square = [&](std::int64_t x) {
            const std::int64_t y = mirroredIndex(x, m, last);
            const double v = std::min(4.0 * at(band.rmsRing, y), at(band.errorRing, y));
            return v * v;
        };
        double sum = 0.0;
        for (std::int64_t x = k - before; x <= k + after; ++x) sum += square(x);
        while (k < stop) {
            const std::int64_t first = k;
            const auto count = static_cast<std::int32_t>(std::min<std::int64_t>(stop - k, kSumChunk));
            for (std::int32_t i = 0; i < count; ++i, ++k) {
                sums[i] = sum;
                sum += square(k + 1 + after);
                sum -= square(k - before);
            }
            forRingStretches(first, count, bandMask, [&](std::size_t at, std::int32_t from, std::int32_t length) {
                normalizeBySums(band.errorRing.data() + at, sums + from, length, h, 1e-12,
                                band.normalizedRing.data() + at);
            });
        }
        band.normalizedEnd = k;
    }
}

} // namespace ktr
