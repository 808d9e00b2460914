#include "restoration/decrackle/decrackler.h"

#include "dsp/cpu_features.h"
#include "dsp/hann_window.h"
#include "dsp/power_of_two.h"
#include "restoration/decrackle/biquad_pair.h"
#include "restoration/decrackle/crackle_peaks.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__x86_64__) || defined(_M_X64)
#include <immintrin.h>
#endif

namespace ktr {

namespace {

constexpr double kButterworthQ = 0.7071067811865476;
constexpr double kMaxClickSizeMs = 3.0;
constexpr std::int32_t kPeriodicSideCount = 3;
// Onset skip: the energy above 2 kHz after a crackle below this share
// (-40 dB) of the full band's leaves nothing there to measure the crackle
// against.
constexpr double kDullHighBandRatio = 1e-4;

std::int32_t roundToInt(double x)
{
    return static_cast<std::int32_t>(std::lround(x));
}

std::int32_t msToSamples(double ms, double rate)
{
    return roundToInt(ms * 0.001 * rate);
}

// Sums of squares of four runs x[r][0 .. n[r]) into sum[r]. Each sum adds
// its terms in order from 0, as a plain loop does; the four run side by side
// (the shortest first drops out, then the next), so that their additions
// overlap instead of waiting on each other.
void sumsOfSquares(const double* const x[4], const std::int64_t n[4], double sum[4])
{
    int order[4] = {0, 1, 2, 3};
    std::sort(order, order + 4, [n](int a, int b) { return n[a] < n[b]; });
    const double* p0 = x[order[0]];
    const double* p1 = x[order[1]];
    const double* p2 = x[order[2]];
    const double* p3 = x[order[3]];
    double s0 = 0.0;
    double s1 = 0.0;
    double s2 = 0.0;
    double s3 = 0.0;
    std::int64_t i = 0;
    for (; i < n[order[0]]; ++i) {
        s0 += p0[i] * p0[i];
        s1 += p1[i] * p1[i];
        s2 += p2[i] * p2[i];
        s3 += p3[i] * p3[i];
    }
    for (; i < n[order[1]]; ++i) {
        s1 += p1[i] * p1[i];
        s2 += p2[i] * p2[i];
        s3 += p3[i] * p3[i];
    }
    for (; i < n[order[2]]; ++i) {
        s2 += p2[i] * p2[i];
        s3 += p3[i] * p3[i];
    }
    for (; i < n[order[3]]; ++i) s3 += p3[i] * p3[i];
    sum[order[0]] = s0;
    sum[order[1]] = s1;
    sum[order[2]] = s2;
    sum[order[3]] = s3;
}

#if defined(__x86_64__) || defined(_M_X64)
KTR_AVX512_INTRINSICS_BEGIN

// combineBandDetectors' steps on eight positions at a time over the whole
// eights of [from, to); returns where they end. gains: the mid and the low
// band's.
__attribute__((KTR_TARGET_AVX512)) std::int32_t
combineDetectorsAvx512(const double* mainValues, double* mid, double* low, double* det, std::uint8_t* marked,
                       const double* gains, std::int32_t from, std::int32_t to)
{
    const __m512d midGain = _mm512_set1_pd(gains[0]);
    const __m512d lowGain = _mm512_set1_pd(gains[1]);
    const __m128i one = _mm_set1_epi8(1);
    const __m128i two = _mm_set1_epi8(2);
    std::int32_t k = from;
    for (; k + 8 <= to; k += 8) {
        const __m512d m = _mm512_loadu_pd(mainValues + k);
        const __m512d a = _mm512_mul_pd(midGain, _mm512_loadu_pd(mid + k));
        const __m512d b = _mm512_mul_pd(lowGain, _mm512_loadu_pd(low + k));
        _mm512_storeu_pd(mid + k, a);
        _mm512_storeu_pd(low + k, b);
        const __mmask8 midWins = _mm512_cmp_pd_mask(m, a, _CMP_LT_OQ);
        const __m512d best = _mm512_mask_blend_pd(midWins, m, a);
        const __mmask8 lowWins = _mm512_cmp_pd_mask(best, b, _CMP_LT_OQ);
        _mm512_storeu_pd(det + k, _mm512_mask_blend_pd(lowWins, best, b));
        const __m128i marks = _mm_mask_blend_epi8(lowWins, _mm_maskz_mov_epi8(midWins, one), two);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(marked + k), marks);
    }
    return k;
}

KTR_AVX512_INTRINSICS_END
#endif

} // namespace

void DeCrackler::init(double rate)
{
    sampleRate = rate;
    geometry = crackleGeometryFor(rate);

    crackleHighpass.designHighpass(2000.0, rate, kButterworthQ);
    midBandHighpass.designHighpass(1000.0, rate, kButterworthQ);
    midBandLowpass.designLowpass(4000.0, rate, kButterworthQ);
    lowBandHighpass.designHighpass(500.0, rate, kButterworthQ);
    lowBandLowpass.designLowpass(2000.0, rate, kButterworthQ);
    laneTable = makeCrackleLaneTable(crackleHighpass, midBandHighpass, lowBandHighpass, midBandLowpass,
                                     lowBandLowpass);
    useFilterLanes = cpuHasAvx();

    const auto n = static_cast<std::size_t>(geometry.hop + 2 * geometry.span);
    for (std::vector<double>* v : {&block, &highpassed, &detector, &mainDetector, &midDetector, &lowDetector,
                                   &midFiltered, &lowFiltered})
        v->assign(n, 0.0);
    marks.assign(n, 0);
    // The filtered head vectors trade places with the block's own: full length.
    head.input.assign(n - static_cast<std::size_t>(std::min(geometry.hop, static_cast<std::int32_t>(n))), 0.0);
    for (std::vector<double>* v : {&head.highpassed, &head.midFiltered, &head.lowFiltered}) v->assign(n, 0.0);
    head.ready = false;
    const double widest = std::max({tuning.widthAtTypeA, tuning.widthAtTypeE, tuning.widthAtTypeH}) * rate *
                          1.0416666666666666e-5 *
                          std::max({1.0, tuning.midBandWidthFactor, tuning.lowBandWidthFactor});
    for (DetectorWork* work : {&detectorWork, &midDetectorWork, &lowDetectorWork})
        work->reserve(static_cast<std::int32_t>(n), static_cast<std::int32_t>(std::ceil(4.0 * widest)) + 1);

    const std::int32_t minLag = std::max(msToSamples(tuning.periodicMinLagMs, rate), 2);
    const std::int32_t maxLag = std::max(minLag, msToSamples(tuning.periodicMaxLagMs, rate));
    const std::int32_t widestClick = std::max(msToSamples(kMaxClickSizeMs, rate), 1) + 1;
    const std::int32_t maxWindow = std::max(widestClick + 2 * msToSamples(tuning.periodicPadMs, rate),
                                            msToSamples(tuning.periodicMinSpanMs, rate) + 1);
    crackleLagSearch.prepare(maxWindow, maxLag, kPeriodicSideCount);

    const std::int32_t bits = ceilLog2(geometry.fftLength);
    cracklePlans.resize(static_cast<std::size_t>(bits) + 1);
    crackleWindows.resize(static_cast<std::size_t>(bits) + 1);
    crackleBinBands.resize(static_cast<std::size_t>(bits) + 1);
    for (std::int32_t k = 0; k <= bits; ++k) {
        const std::int32_t size = 1 << k;
        cracklePlans[static_cast<std::size_t>(k)].init(size);
        std::vector<double>& w = crackleWindows[static_cast<std::size_t>(k)];
        w.resize(static_cast<std::size_t>(size));
        computePeriodicHannWindow(size, w.data());
        std::vector<std::uint8_t>& bands = crackleBinBands[static_cast<std::size_t>(k)];
        bands.resize(static_cast<std::size_t>(size / 2 + 1));
        const double binHz = rate / size;
        for (std::int32_t j = 0; j <= size / 2; ++j)
            bands[static_cast<std::size_t>(j)] = static_cast<std::uint8_t>(BandFloorTracker::bandIndexOf(j * binHz));
    }
    const auto fftLength = static_cast<std::size_t>(geometry.fftLength);
    crackleClickSpectrum.assign(fftLength, {0.0, 0.0});
    crackleNeighbourSpectrum.assign(fftLength, {0.0, 0.0});
    crackleCoreSpectrum.assign(fftLength, {0.0, 0.0});
    for (auto& power : neighbourPower) power.assign(fftLength / 2 + 1, 0.0);
    crackleKeep.assign(fftLength / 2 + 1, 1.0);
    keepCopy.assign(fftLength / 2 + 1, 1.0);

    const std::int32_t corePad = std::max(msToSamples(tuning.corePadMs, rate), 1);
    const std::int32_t maxCore = static_cast<std::int32_t>(tuning.coreMaxMs * 0.001 * rate) + 2 * corePad + 1;
    const std::int32_t maxOrder = std::max(roundToInt(0.001 * rate), 16);
    crackleCoreSegment.reserve(static_cast<std::size_t>(maxCore + 16 * maxOrder));
    crackleCoreResult.reserve(static_cast<std::size_t>(maxCore));
    crackleRepair.reserve(maxCore, maxOrder, 8 * maxOrder);
    // The window of every context a core can have (eight times its order).
    for (std::int32_t length = 1; length <= maxCore; ++length)
        crackleRepair.prepareWindow(8 * crackleCoreOrder(length, rate));
}

double DeCrackler::crackleDetectorWidth(const EngineSettings& settings) const
{
    const double t = std::clamp(static_cast<double>(settings.clickType), 1.0, 8.0);
    const double w =
        t <= 5.0 ? tuning.widthAtTypeA * std::pow(tuning.widthAtTypeE / tuning.widthAtTypeA, (t - 1.0) * 0.25)
                 : tuning.widthAtTypeE * std::pow(tuning.widthAtTypeH / tuning.widthAtTypeE, (t - 5.0) / 3.0);
    return std::max(w * sampleRate * 1.0416666666666666e-5, 0.5);
}

double DeCrackler::crackleThreshold(const EngineSettings& settings) const
{
    const double x = std::clamp(static_cast<double>(settings.deCrackleThreshold), 1.0, 20.0);
    double d = (x - 1.0) * 0.5263157894736842;
    if (tuning.useThresholdRemap) {
        const double r = std::clamp(d, 0.0, 10.0);
        const auto i = std::min(static_cast<std::int32_t>(r), 9);
        d = kCrackleThresholdRemap[i] + (kCrackleThresholdRemap[i + 1] - kCrackleThresholdRemap[i]) * (r - i);
    }
    return tuning.thresholdScale * std::exp((19.0 - 1.9 * d) * tuning.thresholdSlope);
}

void DeCrackler::filterBlock()
{
    // Three independent zero-phase filters: the 2 kHz high-pass and the two
    // band cascades, each run forward, then backward over its result, from
    // zero state, so a peak stays where the crackle is. They run side by
    // side, the two cascades in the lanes of paired sections, so that their
    // recursions overlap; each keeps its own order of arithmetic. With AVX
    // the five sections share registers of four lanes instead.
    // The next hop's block starts a hop on, and its first 2 span samples are
    // already here: their forward passes run beside this block's backward
    // ones, and the next call continues from them when its block starts with
    // the same samples (bit for bit).
    const auto n = static_cast<std::int64_t>(block.size());
    const std::int64_t hop = std::min<std::int64_t>(geometry.hop, n);
    const std::int64_t headLength = n - hop;
    const double* x = block.data();
    const bool bands = tuning.bandDetectors == 1;
    const auto step = [bands](Biquad& high, BiquadPair& highpasses, BiquadPair& lowpasses, double input,
                              double mid, double low, double& highOut, double& midOut, double& lowOut) {
        highOut = high.process(input);
        if (bands) {
            highpasses.process(mid, low);
            lowpasses.process(mid, low);
            midOut = mid;
            lowOut = low;
        }
    };

    FilterState forward(*this);
    std::int64_t from = 0;
    const auto headBytes = static_cast<std::size_t>(headLength) * sizeof(double);
    if (head.ready && head.bands == bands && std::memcmp(head.input.data(), x, headBytes) == 0) {
        // The carried passes fill the first headLength values; the rest is
        // filtered on from their state.
        highpassed.swap(head.highpassed);
        midFiltered.swap(head.midFiltered);
        lowFiltered.swap(head.lowFiltered);
        forward = head.state;
        from = headLength;
    }
    double* hp = highpassed.data();
    double* mf = midFiltered.data();
    double* lf = lowFiltered.data();
    double* headHigh = head.highpassed.data();
    double* headMid = head.midFiltered.data();
    double* headLow = head.lowFiltered.data();
    const double* headX = x + hop;
    if (bands && useFilterLanes) {
        CrackleFilterStates state = forward.lanes();
        crackleForwardLanes(laneTable, state, x, from, n, hp, mf, lf);
        CrackleFilterStates nextLanes;
        crackleBackwardLanes(laneTable, hp, mf, lf, n, headX, headLength, headHigh, headMid, headLow, nextLanes);
        FilterState next(*this);
        next.setLanes(nextLanes);
        head.state = next;
    } else {
        for (std::int64_t k = from; k < n; ++k)
            step(forward.high, forward.highpasses, forward.lowpasses, x[k], x[k], x[k], hp[k], mf[k], lf[k]);

        FilterState backward(*this);
        FilterState next(*this);
        for (std::int64_t i = 0; i < n; ++i) {
            const std::int64_t k = n - 1 - i;
            step(backward.high, backward.highpasses, backward.lowpasses, hp[k], mf[k], lf[k], hp[k], mf[k],
                 lf[k]);
            if (i < headLength)
                step(next.high, next.highpasses, next.lowpasses, headX[i], headX[i], headX[i], headHigh[i],
                     headMid[i], headLow[i]);
        }
        head.state = next;
    }
    std::copy(headX, headX + headLength, head.input.begin());
    head.bands = bands;
    head.ready = true;
}

DeCrackler::FilterState::FilterState(const DeCrackler& d)
    : high(d.crackleHighpass), highpasses(d.midBandHighpass, d.lowBandHighpass),
      lowpasses(d.midBandLowpass, d.lowBandLowpass)
{
    high.reset();
}

CrackleFilterStates DeCrackler::FilterState::lanes() const
{
    CrackleFilterStates s;
    s.z1[0] = high.z1;
    s.z2[0] = high.z2;
    highpasses.getState(s.z1 + 1, s.z2 + 1);
    lowpasses.getState(s.z1 + 3, s.z2 + 3);
    return s;
}

void DeCrackler::FilterState::setLanes(const CrackleFilterStates& s)
{
    high.z1 = s.z1[0];
    high.z2 = s.z2[0];
    highpasses.setState(s.z1 + 1, s.z2 + 1);
    lowpasses.setState(s.z1 + 3, s.z2 + 3);
}

void DeCrackler::combineBandDetectors(std::int32_t from, std::int32_t to)
{
    // One pass, without branches: which detector wins depends on the music
    // and would be mispredicted. The winner is chosen as by two max-steps,
    // the 1-4 kHz detector first, each replacing only a strictly smaller
    // value (a NaN replaces nothing and is never chosen over).
    const double* mainValues = mainDetector.data();
    double* mid = midDetector.data();
    double* low = lowDetector.data();
    double* det = detector.data();
    std::uint8_t* marked = marks.data();
    const double midGain = tuning.midBandGain;
    const double lowGain = tuning.lowBandGain;
    std::int32_t k = from;
#if defined(__x86_64__) || defined(_M_X64)
    static const bool wide = cpuHasAvx512();
    if (wide) {
        const double gains[2] = {midGain, lowGain};
        k = combineDetectorsAvx512(mainValues, mid, low, det, marked, gains, from, to);
    }
#endif
    for (; k < to; ++k) {
        const double m = mainValues[k];
        const double a = midGain * mid[k];
        const double b = lowGain * low[k];
        mid[k] = a;
        low[k] = b;
        const bool midWins = m < a;
        const double best = midWins ? a : m;
        const bool lowWins = best < b;
        det[k] = lowWins ? b : best;
        marked[k] = lowWins ? std::uint8_t{2} : midWins ? std::uint8_t{1} : std::uint8_t{0};
    }
}

bool DeCrackler::isOnset(std::int64_t first, std::int64_t last, std::uint8_t mark) const
{
    const auto n = static_cast<std::int64_t>(block.size());
    const std::int64_t gap = std::max(msToSamples(1.0, sampleRate), 1);
    const std::int64_t beforeLength = msToSamples(tuning.crackleOnsetBeforeMs, sampleRate);
    const std::int64_t afterLength = msToSamples(tuning.crackleOnsetAfterMs, sampleRate);
    std::int64_t v = first - gap;
    const std::int64_t u = std::max<std::int64_t>(v - beforeLength, 0);
    v = std::max(v, u + 1);
    const std::int64_t a = std::min(last + gap + 1, n - 1);
    const std::int64_t e = std::min(a + afterLength, n);
    const std::int64_t da = e - a;
    if (da <= afterLength / 4) return false;
    const double* runs[4] = {block.data() + u, block.data() + a, highpassed.data() + a, highpassed.data() + first};
    const std::int64_t lengths[4] = {v - u, da, da, last + 1 - first};
    double sums[4];
    sumsOfSquares(runs, lengths, sums);
    const double before = sums[0] + 1e-30;
    const double after = sums[1] + 1e-30;
    double afterHigh = sums[2] + 1e-30;
    double crackle = sums[3] + 1e-30;
    // The crackle's margin over what follows is taken above 2 kHz. On music
    // with next to nothing there (a drum hit on dull material) that compares
    // two near-silent stretches, and a peak a band detector found at the
    // hit's attack passes for crackle: its removal then takes the attack
    // down with it. There the margin is taken in the band that found it.
    if (mark != 0 && afterHigh < kDullHighBandRatio * after) {
        const double* band = (mark == 1 ? midFiltered : lowFiltered).data();
        runs[2] = band + a;
        runs[3] = band + first;
        sumsOfSquares(runs, lengths, sums);
        afterHigh = sums[2] + 1e-30;
        crackle = sums[3] + 1e-30;
    }
    const double size = static_cast<double>(last - first + 1);
    const double rise = 10.0 * std::log10((after / da) / (before / (v - u)));
    const double margin = 10.0 * std::log10((crackle / size) / (afterHigh / da));
    return rise > tuning.crackleOnsetRiseDb && margin < tuning.crackleOnsetMarginDb;
}

bool DeCrackler::isPeriodic(std::int64_t first, std::int64_t last)
{
    const std::int64_t pad = msToSamples(tuning.periodicPadMs, sampleRate);
    std::int64_t u = first - pad;
    std::int64_t v = last + pad;
    const std::int64_t minSpan = msToSamples(tuning.periodicMinSpanMs, sampleRate);
    if (v - u + 1 < minSpan) {
        const std::int64_t k = (minSpan + u - v) / 2;
        u -= k;
        v += k;
    }
    const std::int32_t minLag = std::max(msToSamples(tuning.periodicMinLagMs, sampleRate), 2);
    const std::int32_t maxLag = std::max(minLag, msToSamples(tuning.periodicMaxLagMs, sampleRate));
    const auto n = static_cast<std::int64_t>(highpassed.size());
    const auto source = [this, n](std::int64_t position) {
        return position < n ? highpassed[static_cast<std::size_t>(position)] : 0.0;
    };
    const LagSearchResult r =
        findPeriodicLag(crackleLagSearch, source, u, v + 1, minLag, maxLag, kPeriodicSideCount);
    if (!(r.correlation >= tuning.periodicMinCorrelation)) return false;
    // The window against the same phase of the neighbouring periods: a
    // voiced pulse resembles the pulses beside it, a crackle does not.
    return periodAlignedRatio(crackleLagSearch, source, r, u, v + 1, kPeriodicSideCount, 0, n) <
           tuning.periodicMaxRatio;
}

void DeCrackler::decrackleBlock(std::int64_t c, const CrackleRings& rings, const EngineSettings& settings,
                                const BandFloorTracker& floor)
{
    const std::int64_t span = geometry.span;
    const std::int64_t blockStart = c - span;
    const std::int64_t n = geometry.hop + 2 * span;
    const std::int64_t h = geometry.unit;
    // Zeros before the stream start, then the ring in at most two runs.
    const std::int64_t zeros = std::clamp<std::int64_t>(-blockStart, 0, n);
    std::fill(block.begin(), block.begin() + zeros, 0.0);
    std::int64_t k = zeros;
    while (k < n) {
        const std::int64_t at = (blockStart + k) & rings.mask;
        const std::int64_t run = std::min(n - k, rings.mask + 1 - at);
        std::copy(rings.analysis + at, rings.analysis + at + run, block.begin() + k);
        k += run;
    }

    filterBlock();
    const double s = crackleDetectorWidth(settings);
    const double threshold = crackleThreshold(settings);
    const std::int64_t widest = std::max<std::int64_t>(
        std::lround(static_cast<double>(settings.deCrackleClickSizeMs) * 0.001 * sampleRate), 1);
    // Only the hop's peaks, their +-h neighbourhoods and extents read the
    // detector.
    const std::int64_t reach = std::max(h, widest + 1);
    const auto from = static_cast<std::int32_t>(std::max<std::int64_t>(span - reach, 0));
    const auto to = static_cast<std::int32_t>(std::min(span + geometry.hop + reach, n));
    // The band detectors run beside the main one (their running sums overlap).
    const double* inputs[] = {highpassed.data(), midFiltered.data(), lowFiltered.data()};
    const double widths[] = {s, s * tuning.midBandWidthFactor, s * tuning.lowBandWidthFactor};
    DetectorWork* works[] = {&detectorWork, &midDetectorWork, &lowDetectorWork};
    const bool bands = tuning.bandDetectors == 1;
    // With the band detectors the main one goes to its own vector and the
    // combination fills the detector; alone, it is the detector.
    double* outputs[] = {bands ? mainDetector.data() : detector.data(), midDetector.data(), lowDetector.data()};
    gaussianD3Detectors(inputs, widths, bands ? 3 : 1, static_cast<std::int32_t>(n), geometry.normHalfWidth,
                        works, outputs, from, to);
    std::fill(marks.begin(), marks.end(), std::uint8_t{0});
    if (bands)
        combineBandDetectors(from, to);

    const double extentLevel = 0.5 * tuning.thresholdScale;
    const auto bridge = static_cast<std::int64_t>(std::ceil(2.0 * s)) + 1;

    for (std::int64_t l = span; l < span + geometry.hop; ++l) {
        if (!(detector[static_cast<std::size_t>(l)] > threshold)) continue;
        // The detector holds values in [from, to) alone: the searches stay inside.
        const double* window = detector.data() + from;
        if (!isCracklePeak(window, to - from, l - from, h)) continue;
        const std::uint8_t mark = marks[static_cast<std::size_t>(l)];
        // Measured on the detector that found the peak (a band's with its gain).
        const double* extentSource = window;
        if (tuning.bandDetectors == 1)
            extentSource = (mark == 0 ? mainDetector : mark == 1 ? midDetector : lowDetector).data() + from;
        CrackleExtent extent =
            measureCrackleExtent(extentSource, to - from, l - from, widest, extentLevel, bridge);
        extent.first += from;
        extent.last += from;
        const std::int64_t first = extent.first;
        const std::int64_t last = extent.last;
        const std::int64_t size = last - first + 1;
        if (size > widest) continue;
        if (tuning.transientSkip == 1 && settings.protectTransients && isOnset(first, last, mark)) continue;
        if (tuning.periodicityCheck && isPeriodic(first, last)) continue;

        const double classWidth = std::max(size - s * tuning.widthClassOffset, 0.0) * tuning.widthClassScale;
        std::int32_t factor = classWidth > 3 * h ? 6 : classWidth > 2 * h ? 3 : classWidth > h ? 2 : 1;
        if (mark == 1)
            factor = std::max(factor, 2);
        else if (mark == 2)
            factor = std::max(factor, 3);

        std::int64_t coreStart = 0;
        std::int32_t coreLength = 0;
        if (tuning.coreMaxMs > 0.0 && mark == 0 && size <= tuning.coreMaxMs * 0.001 * sampleRate) {
            const std::int64_t pad = std::max(msToSamples(tuning.corePadMs, sampleRate), 1);
            coreStart = blockStart + first - pad;
            coreLength = static_cast<std::int32_t>(size + 2 * pad);
        }
        removeCrackle(blockStart + l, factor * static_cast<std::int32_t>(h), coreStart, coreLength, rings,
                      settings, floor);
    }
}

} // namespace ktr
