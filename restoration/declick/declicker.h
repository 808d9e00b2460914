#pragma once
// DeClicker: the DeClick stage of one channel.
//
//   init (rate)         derives every length, band, filter, ring, transform
//                       and the latency from the rate, reserves all work
//                       room, then resets; rates outside 16000..400000 Hz
//                       (NaN included) leave the stage a pass-through with
//                       latency 0
//   latency ()          the stage's fixed delay in samples (0 when inactive);
//                       no setting changes it
//   process (input, processedOut, dryOut, count, detectionInput)
//                       one chunk: keeps the rings, analyses the bands every
//                       hop, runs detection and decision every block, and
//                       hands back the repaired and the unrepaired stream,
//                       both delayed by latency (); detectionInput may be
//                       null (the input is then the detection input).
//                       Allocates nothing.
//   reset ()            clears the running state; keeps sizes, filters,
//                       settings, tuning and the partner link
//   setSettings (s)     copies the DeClick settings as one block
//
// A plain structure without virtual functions, held by value in the channel
// engine and used by one thread at a time (the channel's first worker, or
// the set-up thread while the workers are parked). It is moved (vectors and
// transform plans move, the rest is copied), never copied. The tuning is
// fixed at construction. Every position is a 64-bit sample count since the
// last reset, masked by the ring length; detection-band rings count
// decimated samples.

#include "plugin/engine_settings.h"
#include "restoration/declick/background_history.h"
#include "restoration/declick/click_region.h"
#include "restoration/declick/declick_bands.h"
#include "restoration/declick/lpc_error_envelope.h"
#include "restoration/declick/repair_window_cache.h"
#ifdef KTR_TRAINING_DUMP
#include "restoration/declick/training_dump.h"
#endif
#include "restoration/lag_search.h"
#include "dsp/fft_plan.h"

#include <array>
#include <atomic>
#include <complex>
#include <cstdint>
#include <vector>

namespace ktr {

struct ChannelEngine;

// One entry of the lag-search cache: band -1 is empty.
struct LagCacheEntry {
    std::int32_t band = -1;
    std::int64_t start = 0;
    std::int64_t end = 0;
    std::int64_t producerPosition = 0;
    std::int32_t minLag = 0;
    std::int32_t maxLag = 0;
    bool complete = false;
    LagSearchResult result;
};

// One remembered level-periodicity scan: the best lag of the block means
// from block c on in one direction, its correlation and the highest level
// within one period of the start. Band -1 is empty.
struct LevelScanEntry {
    std::int32_t band = -1;
    std::int32_t direction = 0;
    std::int64_t c = 0;
    std::int64_t minLag = 0;
    std::int64_t maxLag = 0;
    std::int64_t bestLag = -1;
    double bestCorrelation = 0.0;
    double highest = 0.0;
};

// The stereo partner's raw input history, read without a lock: the samples
// below `written` (acquire load) are complete. Null while there is no partner.
struct PartnerInput {
    const std::vector<float>* samples = nullptr;
    const std::atomic<std::int64_t>* written = nullptr;
};

// Maximum over lags -maxLag .. maxLag of |Sab| / sqrt(Saa Sbb), summed over
// the index ranges [from1, to1) and [from2, to2) with b read at i + lag;
// lags where either energy is zero are skipped; 0 when none is left.
double maxNormalizedCrossCorrelation(std::int32_t maxLag, const double* a, const double* b, std::int64_t from1,
                                     std::int64_t to1, std::int64_t from2, std::int64_t to2);

// Crossover weight of a low-pass at fc: 1 below fc a quarter octave down, 0
// above fc a quarter octave up, a raised cosine in log frequency between.
// Frequencies below 1 Hz count as 1 Hz.
double crossoverWeight(double f, double fc);

// Moving average over a window of `window` values of `source` (the first
// `available` of them valid) into `dest` from `position` on, minus offset.
// Reads before the signal start (block index < mirrorStart) are mirrored into
// the signal, reads past the end clamp to available - 1. Each output is its
// own window sum: the sum is rebuilt at the start of every call and only
// slid within it, so a change of what a position reads (the signal start
// becoming known, the fill growing) never lingers in a carried sum.
void mirroredMovingAverage(const std::vector<double>& source, std::int64_t available,
                           std::vector<double>& dest, std::int64_t& position, double offset,
                           std::int32_t window, std::int64_t mirrorStart);

struct DeClicker {
    static constexpr std::int32_t kDetectionBandCount = 4;
    static constexpr std::int32_t kMaxLevelBands = 3;
    static constexpr std::int32_t kFftSlotCount = 24;
    static constexpr std::int32_t kCrossoverBandCount = 6;
    static constexpr std::int32_t kEventFeatureCount = 18;
    static constexpr std::int32_t kStereoFeatureCount = 5;
    static constexpr std::int32_t kLagCacheSize = 8;
    static constexpr std::int64_t kNoRepairMark = static_cast<std::int64_t>(0xF000000000000000ull);

    DeClicker() = default;
    DeClicker(DeClicker&&) noexcept = default;
    DeClicker& operator=(DeClicker&&) noexcept = default;
    DeClicker(const DeClicker&) = delete;
    DeClicker& operator=(const DeClicker&) = delete;
    ~DeClicker() = default;

    // Set-up and driver.
    void init(double rate);
    std::int32_t latency() const { return active ? latencySamples : 0; }
    void process(const double* input, double* processedOut, double* dryOut, std::int32_t count,
                 const double* detectionInput);
    void reset();
    void setSettings(const DeClickSettings& s) { settings = s; }
    // Whether the block at blockStart has all its analyses (the driver's test).
    bool blockMayRun() const;

    // Band analysis.
    void analyzeDetectionBand(DetectionBand& band);
    void analyzeLevelBands();
    void combineBandLevels();
    void trackBackgroundLevel();
    double msEnergyMedian(std::int64_t start, std::int64_t end);

    // Detection.
    void detect(std::int64_t from, std::int64_t to);
    double protectProbability() const;
    void evaluateCandidate(std::int64_t start, std::int64_t end, std::int32_t bits);
    bool isLevelPeriodic(std::int64_t start, std::int64_t end);
    bool levelPeriodicityScan(std::int32_t band, std::int64_t c, std::int32_t direction, double pk);
    void scanLevelPeriodicity(const LevelBand& band, std::int64_t first, std::int32_t direction, std::int64_t lmin,
                              std::int64_t lmax, LevelScanEntry& out);
    // The detector's steps: thresholds and Protect values of the block, the
    // band, near-threshold and level scans, protection, marking and
    // widening, merging and the folding of loud neighbours.
    void setBlockThresholds(double threshold, double shift);
    void setProtectValues(double protect);
    void scanBandRuns(std::int32_t band, std::int64_t from, std::int64_t to);
    void scanNearThreshold(std::int64_t from, std::int64_t to, bool modelOn);
    void scanLevelRuns(std::int64_t from, std::int64_t to);
    void applyProtection(bool modelOn);
    void markAndWiden();
    void mergeRegions();
    void foldLoudRegions();
    // The largest of `start` and band 0's normalised error around [a, b).
    double bandZeroErrorPeak(std::int64_t a, std::int64_t b, double start) const;

    // Region decision and residual detector.
    void decide(std::int64_t blockStart);
    // The residual detector over the block at blockStart: band 0's analysis
    // of the processed signal; its runs are classified as further events.
    void detectResiduals(std::int64_t blockStart);
    void flushResidualEvent();
    // Work room of the residual detector; init calls it.
    void prepareResidualDetector();

    // Click-event classification.
    void classifyAndRepairEvent(std::int64_t start, std::int64_t end, std::int32_t kind, bool fromResidual);
    bool hasQuietSurroundings(std::int64_t start, std::int64_t end);
    bool isTransientOnset(std::int64_t start, std::int64_t end);
    double periodicityScore(std::int64_t start, std::int64_t end);
    bool isPeriodic(std::int64_t start, std::int64_t end);
    LagSearchResult cachedLagSearch(std::int32_t band, std::int64_t start, std::int64_t end,
                                    std::int32_t minLag, std::int32_t maxLag);
    // Mode 0: the raw ring; mode 1: the sum of the level bands' squares.
    double medianBlockPower(std::int64_t from, std::int64_t to, std::int32_t mode);
    // The widened window and lag range both periodicity tests search.
    struct PeriodicityWindow {
        std::int64_t start;
        std::int64_t end;
        std::int32_t minLag;
        std::int32_t maxLag;
        std::int32_t bandCount;
    };
    PeriodicityWindow periodicityWindow(std::int64_t start, std::int64_t end) const;

    // Click features.
    void eventFeatures(std::int64_t start, std::int64_t end, float* out);
    void stereoFeatures(std::int64_t start, std::int64_t end, float* out);
    // The 34-value event vector for kind k and the 44-value vector of
    // crossover band m with its model rule bit, from the stored values.
    void eventVector(std::int32_t kind, float* out) const;
    void bandVector(std::int32_t band, bool modelRuleBit, float* out) const;

    // Band-wise repair decision.
    void repairByBand(std::int64_t a, std::int64_t b, double threshold, const double* shiftFactors);
    // Power spectra (bins 0 .. n/2) of x and y, each cut to n samples, from one
    // complex transform of size n; px divided by nx, py by ny.
    void bandSpectralMeasures(std::int32_t n, const double* x, std::int32_t xLength, double nx, const double* y,
                              std::int32_t yLength, double ny, double* px, double* py);
    // Whether the rule lines replace band m for kind bits t, given the band
    // thresholds; withMarks false leaves out the onset, quiet and short-event
    // lines (the model rule bits).
    bool bandRuleReplaces(std::int32_t m, std::int32_t t, const double* bandThreshold, bool withMarks) const;
    // The bands the model path replaces: the rule decision (ruleMask) combined
    // with the band models as the decision mode says.
    std::int32_t modelBandDecision(std::int32_t ruleMask, const double* bandThreshold);
    // Work room of the band-wise repair and the lag search; init calls it.
    void prepareBandRepair();
    void crossoverWeights(std::int32_t e, std::vector<double>& out) const;

    // Autoregressive gap repair, on the first worker thread; nothing allocates
    // once init has sized the work room (prepareGapRepair).
    //   repairRegion (start, end)   replaces [start, end) of processedRing by
    //       the least-squares AR interpolation from both sides plus seeded
    //       excitation, and raises lastRepairMark; leaves the ring unchanged
    //       when the context does not allow a repair
    //   fitArModel                  AR polynomial [1, -c] of the given order
    //       from up to contextLength samples either side; sets residualVariance
    //   interpolate                 interpolation and excitation of the gap by
    //       that model or, for gaps of pitchMinGapMs and longer, by a long-term
    //       (pitch) model when one fits; the other functions are its steps.
    //       A step that cannot run returns false (or -1 for the variance).
    void repairRegion(std::int64_t start, std::int64_t end);
    bool fitArModel(std::int64_t start, std::int64_t end, std::int32_t order, std::int32_t contextLength,
                    std::vector<double>& polynomial, bool requireContext);
    bool contextAutocorrelation(std::int64_t leftStart, std::int32_t leftLength, std::int64_t rightStart,
                                std::int32_t rightLength, std::int32_t p, double* r);
    bool interpolate(std::int64_t start, std::int64_t end, const std::vector<double>& polynomial,
                     std::vector<double>& interpolated, std::vector<double>& excitation);
    bool fitTwoSidedArModels(std::int64_t start, std::int64_t end, std::int32_t order,
                             std::vector<double>& polynomial, double& variance);
    bool solveInterpolation(const std::vector<double>& polynomial, double variance, std::int64_t start,
                            std::int64_t end, std::vector<double>& interpolated, std::vector<double>& excitation);
    bool buildInterpolationSystem(std::int64_t start, std::int64_t end, const std::vector<double>& polynomial);
    double robustResidualVariance(std::int64_t start, std::int64_t end, const std::vector<double>& polynomial);
    void makeExcitationNoise(std::int64_t start, std::int64_t end, const std::vector<double>& polynomial,
                             double sigma);
    void refineRepair(std::int64_t start, std::int64_t end, std::vector<double>& interpolated,
                      std::vector<double>& excitation);

    // Low-frequency tail repair.
    void repairLowFrequencyTail(std::int64_t start, std::int64_t end);
    // Work room and the analysis window of the tail repair; init calls it.
    void prepareLowFrequencyTail();

    // ---- Tuning read by the detection side.
    double bandZeroReferenceRate = 96000.0;
    double levelBandUpperLimitHz = 48000.0;
    double levelCandidateErrorWeight = 1.0;
    double levelCandidateMarginDb = 6.0;
    double onsetRiseDbAt5 = 3.0;
    double onsetHeadroomDbAt5 = 10.0;
    std::int32_t eventModelMode = 1;
    double bandModelProbability = 0.22;
    double bandModelProtectSlope = 0.02;
    double loudThresholdDb = 18.0;
    double loudFoldGapMs = 4.0;
    double quietGateDb = 6.0;
    double backgroundHistorySeconds = 30.0;
    double protectBandScoreScale = 10.0;
    double protectBandRatioAt5 = 2.0;
    double periodicCorrelationAt5 = 0.85;
    double periodicRatioAt5 = 2.5;
    bool levelPeriodicityTest = true;
    double periodicPeakMarginDbAt5 = 6.0;
    double levelPeriodicityAt5 = 0.5;
    double upperBandExcessDbAt5 = 16.0;
    double bandZeroExcessRatioAt5 = 1.0;
    double periodMinMs = 0.5;
    double periodMaxMs = 12.5;
    double nearThresholdFactor = 0.5;
    double nearThresholdMaxMs = 1.0;
    double trainSpacingMs = 12.5;
    double trainTolerance = 0.25;
    double eventModelProtectAt5 = 0.6;
    std::int32_t nearThresholdAlways = 0;
    double nearThresholdFactorModel = 0.3;
    double nearThresholdMaxMsModel = 2.0;
    std::int32_t bandZeroLpcOrderAt96k = 32;
    std::int32_t bandZeroWindowAt96k = 2048;
    double bandZeroRmsSeconds = 0.02;
    std::int32_t bandRepairContextAt96k = 2048;
    std::int32_t residualHoldOffAt96k = 1024;
    double thresholdSlopeHigh = 0.08;
    double levelSlopeHigh = 0.9;
    double shiftDivisorHigh = 20.0;
    double shiftDivisorLowFrequency = 10.0;
    double levelShiftWeight = 0.25;
    double singleBandThresholdFactor = 0.6;
    double shiftDivisors[4] = {3.0, 4.0, 8.0, 15.0};

    // ---- Tuning read by the decision and classification.
    std::int32_t bandRuleScoreBands = 2;
    double contextBeforeMs = 30.0;
    double contextAfterMs = 20.0;
    double contextGapMs = 1.0;
    std::int32_t classifyKindMask = 3;
    std::int32_t onsetUsesMedians = 1;
    std::int32_t firstModelBand = 3;
    std::int32_t bandDecisionMode = 2;
    double lowBandModelProbability = 0.5;
    std::int32_t lowBandModelMask = 4;
    std::int32_t extraPrecisionMode = 4;
    double eventModelProbability = 0.05;
    std::int32_t eventModelScope = 1;
    double nearThresholdModelLimit = 0.5;
    double quietLimitRatio = 1.5;
    double quietSpanMs = 250.0;
    double bandZeroRatioLimit = 1.5;
    std::int32_t protectRatioFirstBand = 1;
    bool periodicityTest = true;
    std::int32_t periodicMarkMinBand = 3;
    double periodPadMs = 0.25;
    double periodMinWindowMs = 1.0;
    std::int32_t residualDetectorOn = 1;
    double residualThresholdFactor = 1.0;
    std::int32_t nearThresholdMinBand = 4;
    double loudAcceptRatio = 30.0;
    std::int32_t loudAcceptFirstBand = 1;
    std::int32_t lowFrequencyShortPath = 1;
    double shortRepairMs = 0.0;
    double shortEventLimit = 15.0;
    double shortEventMs = 1.5;

    // ---- Tuning read by the repair.
    double excitationGain = 0.8;
    double loudMarginDb = 8.0;
    double loudExcitationFactor = 0.5;
    std::int32_t useRobustVariance = 1;
    double robustContextMs = 5.0;
    double roughnessScale = 1.0;
    double roughnessLimit = 4.0;
    std::int32_t refineOnsets = 0;
    std::int32_t splitExcitation = 1;
    double pitchMinGapMs = 0.25;
    double pitchMinCorrelation = 0.3;
    double pitchMaxErrorRatio = 0.98;
    double pitchMinLagMs = 1.0;
    double pitchMaxLagMs = 12.5;
    std::int32_t pitchMaxOrder = 512;

    // ---- Settings, rate and lengths (placeholders until init).
    DeClickSettings settings;
    bool active = false;
    double sampleRate = 96000.0;
    double scale = 1.0;
    std::int32_t hopSize = 512;
    std::int32_t blockSize = 2048;
    std::int32_t lookAhead = 4096;
    std::int32_t lookBack = 4096;
    std::int32_t bandRepairContext = 2048;
    std::int32_t bandMeasureSpan = 1024;
    std::int32_t crossoverFftSize = 4096;
    std::int32_t minMeasureSpan = 64;
    std::int32_t minArOrder = 128;
    std::int32_t maxArOrder = 512;
    std::int32_t detectMargin = 768;
    std::int32_t minEventLength = 38;
    std::int32_t eventLeadPad = 5;
    std::int32_t mergeGap = 28;
    std::int32_t maxRegionMultiBand = 960;
    std::int32_t maxRegionSingleBand = 144;
    std::int32_t lowFrequencyMaxLength = 3072;
    std::int32_t lowFrequencyPad = 384;
    std::int32_t residualHoldOff = 1024;
    std::int32_t floorWindowBlocks = 720;
    std::int32_t latencySamples = 0;
    std::int32_t historyLength = 1;
    std::int32_t bandRepairFftSize = 4096;
    std::int64_t ringMask = 0;

    // ---- Rings and running positions.
    std::vector<double> rawRing;
    std::vector<double> processedRing;
    std::vector<double> detectionRing;
    std::vector<float> levelRing;
    std::vector<std::uint8_t> levelBandRing;
    std::int64_t written = 0;
    std::int64_t firstSignalPosition = -1;
    std::int64_t combinedEnd = 0;
    std::int64_t blockStart = 0;
    std::int64_t decideEnd = 0;
    std::int64_t lastHopPosition = 0;
    BackgroundHistory backgroundHistory;
    std::int64_t backgroundPosition = 0;

    // ---- Bands and analysis.
    DetectionBand detectionBands[kDetectionBandCount];
    LevelBand levelBands[kMaxLevelBands];
    std::int32_t levelBandCount = 0;
    std::array<FftPlan, kFftSlotCount> fftPlans;

    // ---- Region lists.
    std::vector<ClickRegion> candidates;
    std::vector<ClickRegion> expandedRegions;
    std::vector<ClickRegion> mergedRegions;
    std::vector<ClickRegion> mergedHighRegions;
    std::vector<ClickRegion> nearThresholdRegions;
    std::vector<ClickRegion> protectedRegions;
    std::vector<ClickRegion> periodicLevelRegions;

    // ---- Per-block values written by the detector.
    double bandThresholds[kDetectionBandCount] = {8.0, 8.0, 4.4, 4.4};
    double bandZeroThreshold = 8.0;
    double levelThreshold = 16.0;
    double onsetRiseDb = 3.0;
    double onsetHeadroomDb = 10.0;
    std::int32_t protectBandCount = 3;
    double protectBandScore = 10.0;
    double protectBandRatio = 2.0;
    double periodicCorrelationMin = 0.85;
    double periodicRatioMax = 2.5;
    double periodicPeakMarginDb = 6.0;
    double levelPeriodicityMin = 0.5;
    double upperBandExcessDb = 16.0;
    double bandZeroExcessRatio = 1.0;
    double eventModelProtect = 0.6;
    bool singleBandActive = false;
    std::int32_t repairMargin = 0;
    std::int32_t maxRegionLength = 960;
    double thresholdFeature = 3.0;
    double shiftFactors[kDetectionBandCount] = {1.0, 1.0, 1.0, 1.0};

    // ---- Classification and repair state.
    std::int32_t eventKind = 0;
    std::int32_t rawEventKind = 0;
    bool eventLoud = false;
    bool eventChained = false;  // the event is a chain the loud fold made of more than two regions
    bool modelDecision = false;
    std::int32_t acceptedBands = 0;
    double quietMeasure = 0.0;
    double onsetRise = 0.0;
    double onsetRatio = 0.0;
    double periodicMeasures[4] = {-1.0, -1.0, -1.0, -1.0};
    float eventFeatureValues[kEventFeatureCount] = {};
    float thresholdFeatureValue = 0.0f;
    float stereoFeatureValues[kStereoFeatureCount] = {-2.0f, -2.0f, -1.0f, -1.0f, 0.0f};
    double residualVariance = 0.0;
    std::int64_t lastRepairMark = kNoRepairMark;

    // Band-wise repair measures (one per crossover band) and statistics.
    double bandErrorEvent[kCrossoverBandCount] = {};
    double bandErrorContext[kCrossoverBandCount] = {};
    double bandContext[kCrossoverBandCount] = {};
    double bandCorrection[kCrossoverBandCount] = {};
    double bandLevelRatio[kCrossoverBandCount] = {};
    std::int64_t loudBandAccepts = 0;

    // Residual detector of the decision step.
    std::vector<double> residualDecimated;
    std::vector<double> residualEnvelope;
    std::vector<double> residualRms;
    std::vector<double> residualInput;  // linear copy of the processed span (decimated band 0)
    double residualRunningSum = 0.0;
    // The pending run (decimated indices, both above) and the block it is in.
    bool residualRunOpen = false;
    std::int64_t residualRunFirst = 0;
    std::int64_t residualRunLast = 0;
    std::int64_t residualBlockStart = 0;

    // ---- Lag-search cache.
    LagSearchWorkspace lagSearch;
    LagCacheEntry lagCache[kLagCacheSize];
    std::int32_t lagCacheNext = 0;
    // Level-periodicity scans by band, block and direction: the block means
    // are final once counted, and overlapping detection ranges meet the same
    // candidates again (cleared by reset). Eight slots per block over a
    // power of two of blocks that spans a detection range, so the blocks
    // one range meets never share a slot; sized by init.
    std::vector<LevelScanEntry> levelScanCache;

    // ---- Stereo link.
    ChannelEngine* partner = nullptr;
    PartnerInput partnerInput;
    std::int32_t partnerDelay = 0;

    // ---- Scratch (contents meaningful only inside one call).
    std::vector<double> medianScratch;
    std::vector<double> analysisScratch;
    std::vector<double> envelopeScratch;
    std::vector<double> levelScratch;
    LpcEnvelopeWorkspace envelopeWork;
    std::vector<double> crossoverWeightsMain;
    std::vector<double> crossoverWeightsRepair;
    std::vector<double> crossoverWeightsRepairDouble;
    std::int32_t crossoverFirstBin[kCrossoverBandCount] = {};
    std::int32_t crossoverEndBin[kCrossoverBandCount] = {};
    std::int32_t lowPassHalfLength = 0;
    std::int32_t decimatorHalfLength = 0;
    std::vector<double> lowPassFir;
    std::vector<double> decimatorFir;
    AlignedVector<std::complex<double>> spectrumBuffers[2];

    // Work vectors of the gap repairs, reused from call to call.
    std::vector<double> arAutocorrelation;
    std::vector<double> arCoefficients;
    std::vector<double> arPolynomial;
    std::vector<double> pitchPolynomial;
    std::vector<double> knownSamples;
    std::vector<double> arResidual;
    std::vector<double> rightHandSides;
    std::vector<double> toeplitzColumn;
    std::vector<double> interpolated;
    std::vector<double> excitation;
    std::vector<double> rawNoise;
    std::vector<double> squaredErrors;
    std::vector<std::int32_t> tapIndices;
    AlignedVector<std::complex<double>> arFftBuffers[2];
    std::vector<double> toeplitzScratch[2];
    std::vector<double> lowFrequencySignal;
    std::vector<double> lowFrequencyPolynomial;
    std::vector<double> lowFrequencyWindow;
    std::vector<double> crossoverWeightsWork;
    // Band-wise repair: the buffered processed signal, the reversed
    // prediction-error taps, the trial correction, the event and context
    // errors, the windowed context, a window, the six spectra.
    std::vector<double> bandSignal;
    std::vector<double> bandErrorTaps;
    std::vector<double> bandDiff;
    std::vector<double> bandEventErrors;
    std::vector<double> bandContextErrors;
    std::vector<double> bandContextSignal;
    std::vector<double> bandSpectra;
    // Stereo features: first differences of this channel and the partner.
    std::vector<double> stereoOwn;
    std::vector<double> stereoPartner;

    // ---- Gap repair: further work room, and its set-up.
    // Sizes every gap-repair work vector above and below for the largest
    // region, order and long-term model of the rate, and prepares the
    // transform plans of every context length, so that no repair allocates.
    // init calls it after the lengths are known.
    void prepareGapRepair();
    std::vector<double> levinsonScratch;
    // The second recursion's room when the long-term model fits its two
    // short-term models side by side.
    std::vector<double> pairedLevinsonScratch;
    // Long-term model: autocorrelations and coefficients of the long-term
    // residual [0] and of the plain signal [1], prefix sums of squares of
    // the two analysis windows.
    std::vector<double> pitchAutocorrelations[2];
    std::vector<double> pitchCoefficients[2];
    std::vector<double> pitchEnergyPrefix[2];
    // Refinement: the low-passed excitation and the smoothed signal.
    std::vector<double> refineWork[2];
    RepairWindowCache repairWindows;

#ifdef KTR_TRAINING_DUMP
    // Receiver of the feature vectors (the training tool's build only).
    TrainingDumpHook dumpHook;
#endif
};

} // namespace ktr
