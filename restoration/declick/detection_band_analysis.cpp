// DeClicker::analyzeDetectionBand: decimation, prediction-error envelope,
// running RMS and robust normalisation of one detection band.

#include "restoration/declick/declicker.h"
#include "restoration/declick/mirrored_index.h"
#include "restoration/declick/ring_fir.h"
#include "restoration/declick/ring_span.h"
#include "restoration/declick/scratch_size.h"
#include "restoration/declick/window_rms.h"
#include "restoration/declick/window_sums.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace ktr {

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
    // folded.
    if (d > 1 && d * band.decimatedPosition + f < n) {
        const std::int64_t first = band.decimatedPosition;
        const std::int64_t end = (n - 1 - f) / d + 1;
        ringSymmetricFir(band.decimationFir, f, static_cast<std::int32_t>(d), detectionRing, ringMask, d * first - f,
                         band.decimatedRing, bandMask, first, static_cast<std::int32_t>(end - first), analysisScratch,
                         envelopeScratch);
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
    // grows, so a sum carried across calls would keep the difference. The
    // roots and divisions of each chunk of sums run two at a time.
    const std::int64_t before = h / 2;
    const std::int64_t after = h - before - 1;
    const std::int64_t m = mirrorStart(firstSignalPosition, d);
    const auto at = [bandMask](const std::vector<double>& ring, std::int64_t x) {
        return ring[static_cast<std::size_t>(x & bandMask)];
    };

    // Where a window sum's reads [t - before, stop + after] all lie past the
    // mirror and in one stretch of the rings (all but the first calls and a
    // wrap), mirroredIndex is the identity and they are read by offset.
    const auto plainRun = [&](std::int64_t t, std::int64_t stop) -> std::int64_t {
        const std::int64_t from = t - before;
        if (t >= stop || from < m ||
            ringStretch(std::as_const(band.errorRing), bandMask, from, stop + after + 1 - from) == nullptr)
            return -1;
        return from;
    };

    // The normalisation's first window sum reads the RMS of positions the
    // RMS pass of this call leaves alone but for its last few terms: those
    // before band.rmsEnd are summed beside the RMS pass's own first window
    // sum (two chains of additions that wait on nothing of each other), in
    // the order the sum takes them, and the rest after the pass.
    const std::int64_t rmsStop = band.errorEnd - after;
    const std::int64_t rmsFrom = plainRun(band.rmsEnd, rmsStop);
    const std::int64_t normStop = std::max(band.rmsEnd, rmsStop) - after;
    const std::int64_t normFrom = plainRun(band.normalizedEnd, normStop);
    const bool sideBySide = rmsFrom >= 0 && normFrom >= 0;
    double rmsFirstSum = 0.0;
    double normHeadSum = 0.0;
    std::int64_t normHeadEnd = normFrom;
    if (sideBySide) {
        const double* error = band.errorRing.data() + (rmsFrom & bandMask);
        const double* normRms = band.rmsRing.data() + (normFrom & bandMask);
        const double* normError = band.errorRing.data() + (normFrom & bandMask);
        const std::int64_t rmsCount = h;
        const std::int64_t normCount = std::clamp<std::int64_t>(band.rmsEnd - normFrom, 0, h);
        const std::int64_t both = std::min(rmsCount, normCount);
        std::int64_t i = 0;
        for (; i < both; ++i) {
            rmsFirstSum += error[i] * error[i];
            const double v = std::min(4.0 * normRms[i], normError[i]);
            normHeadSum += v * v;
        }
        for (std::int64_t j = i; j < rmsCount; ++j) rmsFirstSum += error[j] * error[j];
        for (std::int64_t j = i; j < normCount; ++j) {
            const double v = std::min(4.0 * normRms[j], normError[j]);
            normHeadSum += v * v;
        }
        normHeadEnd = normFrom + normCount;
    }

    // Both passes in one loop, the normalisation a step of positions behind
    // the RMS whose roots it reads: their chains of additions overlap. Each
    // sum takes the steps it takes alone; the chunks the roots and divisions
    // run in do not change a value.
    if (sideBySide) {
        constexpr std::int64_t kStep = 32;
        const double* rmsError = band.errorRing.data() + (rmsFrom & bandMask);
        const double* normRms = band.rmsRing.data() + (normFrom & bandMask);
        const double* normError = band.errorRing.data() + (normFrom & bandMask);
        const auto rmsSquare = [&](std::int64_t x) {
            const double v = rmsError[x - rmsFrom];
            return v * v;
        };
        const auto normSquare = [&](std::int64_t x) {
            const double v = std::min(4.0 * normRms[x - normFrom], normError[x - normFrom]);
            return v * v;
        };
        double rmsSums[kStep];
        double normSums[kStep];
        std::int64_t rt = band.rmsEnd;
        std::int64_t nt = band.normalizedEnd;
        double rmsSum = rmsFirstSum;
        double normSum = 0.0;
        bool normStarted = false;
        while (rt < rmsStop || nt < normStop) {
            const std::int64_t rmsTake = std::min(kStep, rmsStop - rt);
            // A position's sum and the next one read the roots up to
            // position + after + 1; the roots before rt are in the ring.
            const std::int64_t normLimit = rt >= rmsStop ? normStop : std::min(normStop, rt - after - 1);
            if (!normStarted && normLimit > nt) {
                normSum = normHeadSum;
                for (std::int64_t x = normHeadEnd; x <= nt + after; ++x) normSum += normSquare(x);
                normStarted = true;
            }
            const std::int64_t normTake =
                normStarted ? std::clamp<std::int64_t>(normLimit - nt, 0, kStep) : 0;
            const std::int64_t both = std::min(rmsTake, normTake);
            std::int64_t i = 0;
            for (; i < both; ++i) {
                rmsSums[i] = rmsSum;
                rmsSum += rmsSquare(rt + i + 1 + after);
                rmsSum -= rmsSquare(rt + i - before);
                normSums[i] = normSum;
                normSum += normSquare(nt + i + 1 + after);
                normSum -= normSquare(nt + i - before);
            }
            for (std::int64_t j = i; j < rmsTake; ++j) {
                rmsSums[j] = rmsSum;
                rmsSum += rmsSquare(rt + j + 1 + after);
                rmsSum -= rmsSquare(rt + j - before);
            }
            for (std::int64_t j = i; j < normTake; ++j) {
                normSums[j] = normSum;
                normSum += normSquare(nt + j + 1 + after);
                normSum -= normSquare(nt + j - before);
            }
            forRingStretches(rt, static_cast<std::int32_t>(rmsTake), bandMask,
                             [&](std::size_t at, std::int32_t from, std::int32_t length) {
                                 rmsOfSums(rmsSums + from, length, h, 1e-12, band.rmsRing.data() + at);
                             });
            forRingStretches(nt, static_cast<std::int32_t>(normTake), bandMask,
                             [&](std::size_t at, std::int32_t from, std::int32_t length) {
                                 normalizeBySums(band.errorRing.data() + at, normSums + from, length, h,
                                                 1e-12, band.normalizedRing.data() + at);
                             });
            rt += rmsTake;
            nt += normTake;
        }
        band.rmsEnd = rt;
        band.normalizedEnd = nt;
        return;
    }

    // 3. RMS of the error.
    {
        const std::int64_t last = band.errorEnd;
        const double* error = band.errorRing.data();
        const auto finish = [&](std::int64_t first, std::int32_t count, const double* sums) {
            forRingStretches(first, count, bandMask, [&](std::size_t at, std::int32_t from, std::int32_t length) {
                rmsOfSums(sums + from, length, h, 1e-12, band.rmsRing.data() + at);
            });
        };
        const std::int64_t stop = rmsStop;
        if (const std::int64_t from = rmsFrom; from >= 0) {
            const double* run = error + (from & bandMask);
            const auto square = [&](std::int64_t x) {
                const double v = run[x - from];
                return v * v;
            };
            band.rmsEnd = runWindowSums(band.rmsEnd, stop, before, after, square, finish);
        } else {
            const auto square = [&](std::int64_t x) {
                const double v = error[static_cast<std::size_t>(mirroredIndex(x, m, last) & bandMask)];
                return v * v;
            };
            band.rmsEnd = runWindowSums(band.rmsEnd, stop, before, after, square, finish);
        }
    }

    // 4. Normalisation by the RMS of the error limited to four times its
    // local RMS, so that a click hardly raises its own reference.
    {
        const std::int64_t last = band.rmsEnd;
        const auto finish = [&](std::int64_t first, std::int32_t count, const double* sums) {
            forRingStretches(first, count, bandMask, [&](std::size_t at, std::int32_t from, std::int32_t length) {
                normalizeBySums(band.errorRing.data() + at, sums + from, length, h, 1e-12,
                                band.normalizedRing.data() + at);
            });
        };
        const std::int64_t stop = normStop;
        if (const std::int64_t from = normFrom; from >= 0) {
            const double* rms = band.rmsRing.data() + (from & bandMask);
            const double* error = band.errorRing.data() + (from & bandMask);
            const auto square = [&](std::int64_t x) {
                const double v = std::min(4.0 * rms[x - from], error[x - from]);
                return v * v;
            };
            band.normalizedEnd = runWindowSums(band.normalizedEnd, stop, before, after, square, finish);
        } else {
            const auto square = [&](std::int64_t x) {
                const std::int64_t y = mirroredIndex(x, m, last);
                const double v = std::min(4.0 * at(band.rmsRing, y), at(band.errorRing, y));
                return v * v;
            };
            band.normalizedEnd = runWindowSums(band.normalizedEnd, stop, before, after, square, finish);
        }
    }
}

} // namespace ktr
