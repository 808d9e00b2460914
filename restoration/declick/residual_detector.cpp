// DeClicker::detectResiduals and flushResidualEvent: after a repair near the
// block, band 0's prediction-error analysis runs again on the processed
// (already repaired) signal; its runs above the band-0 threshold that no
// merged region explains are classified and repaired as further events.

#include "restoration/declick/declicker.h"

#include "restoration/declick/floor_division.h"

#include "dsp/symmetric_fir.h"

#include <algorithm>
#include <cmath>

namespace ktr {

namespace {

// The decimated index span of one block's scan: the decimated input
// [l0, m0) and the envelope [e0, e1).
struct ResidualSpan {
    std::int64_t g0, last, runSpan, l0, m0, e0, e1;
};

ResidualSpan residualSpan(const DetectionBand& band, std::int64_t a, std::int32_t blockSize)
{
    const std::int64_t d = band.decimation;
    const std::int64_t p = band.lpcOrder;
    const std::int64_t w = band.windowLength;
    const std::int64_t h = band.rmsLength;
    ResidualSpan s{};
    s.g0 = floorDiv(a, d);
    s.last = floorDiv(a + blockSize, d);
    s.runSpan = band.joinGap + static_cast<std::int64_t>(band.maxRunLength / static_cast<double>(d));
    s.l0 = s.g0 - h - p - w / 2 - 2;
    s.m0 = s.last + 3 * p + s.runSpan + h + w / 2 + 4;
    s.e0 = s.g0 - h - 1;
    s.e1 = s.last + s.runSpan + h + 3;
    return s;
}

} // namespace

void DeClicker::prepareResidualDetector()
{
    const DetectionBand& band = detectionBands[0];
    const std::int64_t d = band.decimation;
    // Blocks that start at different phases of the decimation differ by one
    // decimated index at most.
    const ResidualSpan widest = residualSpan(band, d - 1, blockSize + static_cast<std::int32_t>(d));
    const auto values = static_cast<std::size_t>(widest.m0 - widest.l0 + 1);
    const auto envelope = static_cast<std::size_t>(widest.e1 - widest.e0 + 1);
    residualDecimated.reserve(values);
    residualInput.reserve(static_cast<std::size_t>(d) * values + 2 * static_cast<std::size_t>(band.firHalfLength) + 1);
    residualEnvelope.reserve(envelope);
    residualRms.reserve(envelope);
    // Each envelope window spans w / 2 before and after its outputs; the
    // last one of a block is shorter. Their Hann windows are prepared with
    // the bands' own.
    const std::int32_t w = band.windowLength;
    for (std::int32_t phase = 0; phase < static_cast<std::int32_t>(d); ++phase) {
        const ResidualSpan s = residualSpan(band, phase, blockSize);
        const auto rest = static_cast<std::int32_t>((s.e1 - s.e0) % w);
        if (rest != 0)
            envelopeWork.prepareWindow(2 * (w / 2) + rest);
        envelopeWork.prepareWindow(2 * (w / 2) + w);
    }
}

void DeClicker::detectResiduals(std::int64_t a)
{
    const DetectionBand& band = detectionBands[0];
    const std::int64_t d = band.decimation;
    const std::int32_t p = band.lpcOrder;
    const std::int32_t w = band.windowLength;
    const std::int32_t h = band.rmsLength;
    const std::int32_t f = band.firHalfLength;
    const ResidualSpan s = residualSpan(band, a, blockSize);

    // Only after a repair near the block, and only with every sample needed
    // still in, and already in, the ring.
    if (!(a - d * (w + 2 * h) < lastRepairMark))
        return;
    if (d * (s.e0) - w * d < std::max<std::int64_t>(written - historyLength + 1, 0))
        return;
    if (d * s.m0 + f > written)
        return;

    // Band 0's decimation, on the processed ring.
    const auto count = static_cast<std::size_t>(s.m0 - s.l0);
    residualDecimated.resize(count);
    if (d == 1) {
        for (std::size_t i = 0; i < count; ++i) {
            const std::int64_t x = s.l0 + static_cast<std::int64_t>(i);
            residualDecimated[i] = x < 0 ? 0.0 : processedRing[static_cast<std::size_t>(x & ringMask)];
        }
    } else {
        const std::int64_t from = d * s.l0 - f;
        const auto span = static_cast<std::size_t>(d * (s.m0 - 1 - s.l0) + 2 * f + 1);
        residualInput.resize(span);
        for (std::size_t j = 0; j < span; ++j) {
            const std::int64_t x = from + static_cast<std::int64_t>(j);
            residualInput[j] = x < 0 ? 0.0 : processedRing[static_cast<std::size_t>(x & ringMask)];
        }
        symmetricFir(band.decimationFir.data(), f, residualInput.data(), residualDecimated.data(),
                     static_cast<std::int32_t>(count), static_cast<std::int32_t>(d));
    }

    // Error envelope, window by window; reads outside [l0, m0) are zero.
    const auto n = static_cast<std::int32_t>(s.e1 - s.e0);
    residualEnvelope.resize(static_cast<std::size_t>(n));
    const SampleSource source{residualDecimated.data(), -1};
    for (std::int64_t x = s.e0; x < s.e1; x += w) {
        const auto length = static_cast<std::int32_t>(std::min<std::int64_t>(s.e1 - x, w));
        lpcErrorEnvelope(source, x - s.l0, length, w, p, residualEnvelope.data() + (x - s.e0), envelopeWork);
    }

    // Running RMS of the envelope over h values.
    const std::int32_t before = h / 2;
    const std::int32_t after = h - before - 1;
    const auto clampIndex = [](std::int64_t x, std::int64_t low, std::int64_t high) {
        return static_cast<std::size_t>(std::min(std::max(x, low), high));
    };
    const auto envelopeSquare = [&](std::int64_t x) {
        const double v = residualEnvelope[clampIndex(x, 0, n - 1)];
        return v * v;
    };
    residualRms.resize(static_cast<std::size_t>(n));
    residualRunningSum = 0.0;
    for (std::int64_t x = 0; x <= before + after; ++x) residualRunningSum += envelopeSquare(x);
    for (std::int32_t k = before; k < n - after; ++k) {
        residualRms[static_cast<std::size_t>(k)] = std::sqrt(std::max(residualRunningSum, 0.0) / h) + 1e-12;
        residualRunningSum += envelopeSquare(k + 1 + after);
        residualRunningSum -= envelopeSquare(k - before);
    }

    // Robust normalisation, threshold and runs.
    const std::int64_t rmsFirst = before;
    const std::int64_t rmsLast = n - after - 1;
    const auto limitedSquare = [&](std::int64_t x) {
        const std::size_t y = clampIndex(x, rmsFirst, rmsLast);
        const double v = std::min(4.0 * residualRms[y], residualEnvelope[y]);
        return v * v;
    };
    const double threshold = bandZeroThreshold * residualThresholdFactor;
    const std::int64_t firstLocal = std::max<std::int64_t>(s.g0 - s.e0, rmsFirst);
    const std::int64_t endLocal = std::min<std::int64_t>(s.last + s.runSpan + 3 - s.e0, rmsLast + 1);
    residualBlockStart = a;
    residualRunOpen = false;
    double sum = 0.0;
    for (std::int64_t x = firstLocal - before; x <= firstLocal + after; ++x) sum += limitedSquare(x);
    for (std::int64_t x = firstLocal; x < endLocal; ++x) {
        const double value = residualEnvelope[static_cast<std::size_t>(x)] / (std::sqrt(std::max(sum, 0.0) / h) + 1e-12);
        sum += limitedSquare(x + 1 + after);
        sum -= limitedSquare(x - before);
        if (!(value > threshold))
            continue;
        const std::int64_t t = x + s.e0;
        if (residualRunOpen && t - residualRunLast <= band.joinGap) {
            residualRunLast = t;
            continue;
        }
        flushResidualEvent();
        if (t >= s.last)
            return;
        residualRunOpen = true;
        residualRunFirst = t;
        residualRunLast = t;
    }
    flushResidualEvent();
}

void DeClicker::flushResidualEvent()
{
    if (!residualRunOpen)
        return;
    residualRunOpen = false;
    const std::int64_t d = detectionBands[0].decimation;
    const std::int64_t m = residualRunFirst;
    const std::int64_t a = residualBlockStart;
    std::int64_t start = d * m - 2 * d - 3;
    std::int64_t end = d * (residualRunLast + 1) + 2 * d + 3;
    if (static_cast<double>(end - start) > detectionBands[0].maxRunLength)
        return;
    if (start < a || start >= a + blockSize || firstSignalPosition < 0 || start < firstSignalPosition + residualHoldOff)
        return;
    const auto overlaps = [&](const std::vector<ClickRegion>& list) {
        for (const ClickRegion& r : list)
            if (start < r.end + mergeGap && r.start - mergeGap < end)
                return true;
        return false;
    };
    if (overlaps(mergedRegions) || overlaps(protectedRegions))
        return;

    const auto level = [this](std::int64_t x) { return levelRing[static_cast<std::size_t>(x & ringMask)]; };
    while (start > std::max<std::int64_t>(end - detectMargin, 0) && level(start - 1) > 6.0f) --start;
    const std::int64_t head = d * m - 2 * d;
    while (end < head + detectMargin - 3 && end < combinedEnd && level(end) > 6.0f) ++end;
    end = std::max(end, head + minEventLength - 3);
    // Band 0 (0x1) found by the residual detector (0x400).
    classifyAndRepairEvent(start - eventLeadPad, end + 3, 0x401, true);
}

} // namespace ktr
