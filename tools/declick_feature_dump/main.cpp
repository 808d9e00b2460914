// declick_feature_dump: runs the DeClick stage over a damaged WAV file as the
// plug-in's first stage does (transient extractor, then DeClicker, stereo
// partners linked, both channels' raw input appended before either runs) and
// writes every model-path event and every band decision with the values the
// click-model trainer labels them by.
//
//   declick_feature_dump DAMAGED.wav CLEAN.wav OUT_PREFIX [options]
//     --threshold T --freq-shift F --click-size MS --transients DB
//     --protect P --extra-precision 0|1 --single-band 0|1
//     --permissive 0|1   accept every consulted event and decide every band
//                        by the rule lines (the first training round)
//     --chunk N          samples per call (default 1024)
//
// Output (little-endian float64 rows):
//   OUT_PREFIX.events   per event: channel, start, end, kind, consulted,
//                       score, accepted, then the 34-value event vector
//   OUT_PREFIX.bands    per band decision: channel, event row, start, end,
//                       band, mode, band score, low-band score, rule,
//                       replaced, band error before, band error after, span
//                       error before, span error after, then the 44 values
//   OUT_PREFIX.info     key value lines: rate, channels, frames, delay
//
// Positions are DeClick positions: file sample i sits at i + delay. The band
// errors are the energies of (signal - clean) through band m's zero-phase
// crossover filter of the correction size, before and after band m of the
// trial correction is added; the span errors compare the present span and the
// whole trial repair with the clean signal.

#include "dsp/fft_plan.h"
#include "dsp/power_of_two.h"
#include "dsp/transient_extractor.h"
#include "engine/ring_buffer.h"
#include "plugin/engine_settings.h"
#include "restoration/declick/declicker.h"
#include "restoration/declick/training_dump.h"
#include "tools/host/wav_file.h"

#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace ktr;

// As the channel engine: the extractor's granule and the partner history.
constexpr double kTransientGranuleSeconds = 0.08533333333333333;
constexpr double kInputHistorySeconds = 3.0;
constexpr int kEventColumns = 7 + 34;
constexpr int kBandColumns = 14 + 44;

struct Channel {
    TransientExtractor extractor;
    DeClicker stage;
    RingBuffer history;
    std::vector<double> input, delayed, detection, processed, dry;
};

struct Receiver {
    int channel = 0;
    bool permissive = false;
    std::int32_t delay = 0;
    const std::vector<float>* clean = nullptr;
    const std::vector<float>* damaged = nullptr;
    std::vector<double>* events = nullptr;
    std::vector<double>* bands = nullptr;
    std::int64_t eventRow = -1;
    // The band errors of the span last measured.
    std::int64_t measuredStart = -1, measuredEnd = -1, measuredRow = -1;
    double bandBefore[6] = {}, bandAfter[6] = {}, spanBefore = 0.0, spanAfter = 0.0;
    FftPlan plan;
    std::vector<std::complex<double>> error, correction;
    std::vector<double> weights;

    double cleanAt(std::int64_t p) const
    {
        const std::int64_t i = p - delay;
        return i >= 0 && i < static_cast<std::int64_t>(clean->size()) ? (*clean)[static_cast<std::size_t>(i)] : 0.0;
    }

    // The present signal at p: the processed ring where it is written, the
    // unrepaired input beyond.
    double presentAt(const DeClicker& s, std::int64_t p) const
    {
        if (p < s.written && p > s.written - static_cast<std::int64_t>(s.processedRing.size()))
            return s.processedRing[static_cast<std::size_t>(p & s.ringMask)];
        const std::int64_t i = p - delay;
        return i >= 0 && i < static_cast<std::int64_t>(damaged->size()) ? (*damaged)[static_cast<std::size_t>(i)]
                                                                         : 0.0;
    }

    void measure(const DeClicker& s, std::int64_t a, std::int64_t b)
    {
        const auto n = static_cast<std::int32_t>(b - a);
        const std::int32_t V = s.bandRepairContext;
        const std::int32_t E = nextPowerOfTwo(2 * V + n);
        error.assign(static_cast<std::size_t>(E), {0.0, 0.0});
        correction.assign(static_cast<std::size_t>(E), {0.0, 0.0});
        spanBefore = spanAfter = 0.0;
        for (std::int32_t i = 0; i < E; ++i) {
            const std::int64_t p = a - V + i;
            error[static_cast<std::size_t>(i)] = {presentAt(s, p) - cleanAt(p), 0.0};
        }
        for (std::int32_t i = 0; i < n; ++i) {
            const auto k = static_cast<std::size_t>(i);
            const double present = presentAt(s, a + i);
            const double repaired = s.interpolated[k] + s.excitation[k];
            correction[static_cast<std::size_t>(V + i)] = {repaired - present, 0.0};
            spanBefore += (present - cleanAt(a + i)) * (present - cleanAt(a + i));
            spanAfter += (repaired - cleanAt(a + i)) * (repaired - cleanAt(a + i));
        }
        plan.init(E);
        plan.execute(error, false);
        plan.execute(correction, false);
        s.crossoverWeights(E, weights);
        const std::int32_t half = E / 2 + 1;
        for (int m = 0; m < 6; ++m) {
            double before = 0.0, after = 0.0;
            for (std::int32_t k = 0; k < half; ++k) {
                const double w = weights[static_cast<std::size_t>(m * half + k)];
                if (w == 0.0)
                    continue;
                const double twice = (k > 0 && k < E - k) ? 2.0 : 1.0;
                const std::complex<double> d = error[static_cast<std::size_t>(k)];
                const std::complex<double> c = correction[static_cast<std::size_t>(k)];
                before += twice * std::norm(w * d);
                after += twice * std::norm(w * (d + w * c));
            }
            bandBefore[m] = before / E;
            bandAfter[m] = after / E;
        }
        measuredStart = a;
        measuredEnd = b;
        measuredRow = eventRow;
    }
};

std::int32_t onEvent(void* context, const DeClicker&, const DeClickEventRecord& r)
{
    auto& self = *static_cast<Receiver*>(context);
    self.eventRow = static_cast<std::int64_t>(self.events->size() / kEventColumns);
    const double head[7] = {static_cast<double>(self.channel), static_cast<double>(r.start),
                            static_cast<double>(r.end),     static_cast<double>(r.kind),
                            r.consulted ? 1.0 : 0.0,         r.score,
                            r.accepted ? 1.0 : 0.0};
    self.events->insert(self.events->end(), head, head + 7);
    for (int i = 0; i < 34; ++i) self.events->push_back(static_cast<double>(r.vector[i]));
    return self.permissive ? 1 : -1;
}

std::int32_t onBand(void* context, const DeClicker& stage, const DeClickBandRecord& r)
{
    auto& self = *static_cast<Receiver*>(context);
    if (r.start != self.measuredStart || r.end != self.measuredEnd || self.measuredRow != self.eventRow)
        self.measure(stage, r.start, r.end);
    const auto m = static_cast<std::size_t>(r.band);
    const double head[14] = {static_cast<double>(self.channel),
                             static_cast<double>(self.eventRow),
                             static_cast<double>(r.start),
                             static_cast<double>(r.end),
                             static_cast<double>(r.band),
                             static_cast<double>(r.mode),
                             r.bandScore,
                             r.lowBandScore,
                             r.rule ? 1.0 : 0.0,
                             r.replaced ? 1.0 : 0.0,
                             self.bandBefore[m],
                             self.bandAfter[m],
                             self.spanBefore,
                             self.spanAfter};
    self.bands->insert(self.bands->end(), head, head + 14);
    for (int i = 0; i < 44; ++i) self.bands->push_back(static_cast<double>(r.vector[i]));
    return self.permissive ? (r.rule ? 1 : 0) : -1;
}

bool writeRows(const std::string& path, const std::vector<double>& rows)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
        return false;
    const std::size_t written = std::fwrite(rows.data(), sizeof(double), rows.size(), f);
    return std::fclose(f) == 0 && written == rows.size();
}

int usage()
{
    std::fprintf(stderr, "usage: declick_feature_dump DAMAGED.wav CLEAN.wav OUT_PREFIX [--threshold T] "
                         "[--freq-shift F] [--click-size MS] [--transients DB] [--protect P] "
                         "[--extra-precision 0|1] [--single-band 0|1] [--permissive 0|1] [--chunk N]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 4)
        return usage();
    DeClickSettings settings;
    bool permissive = false;
    std::int32_t chunk = 1024;
    for (int i = 4; i + 1 < argc; i += 2) {
        const std::string key = argv[i];
        const double v = std::strtod(argv[i + 1], nullptr);
        if (key == "--threshold") settings.threshold = static_cast<float>(v);
        else if (key == "--freq-shift") settings.freqShift = static_cast<float>(v);
        else if (key == "--click-size") settings.clickSizeMs = static_cast<float>(v);
        else if (key == "--transients") settings.transientsDb = static_cast<float>(v);
        else if (key == "--protect") settings.protect = static_cast<float>(v);
        else if (key == "--extra-precision") settings.extraPrecision = v != 0.0;
        else if (key == "--single-band") settings.singleBand = v != 0.0 ? 1 : 0;
        else if (key == "--permissive") permissive = v != 0.0;
        else if (key == "--chunk") chunk = static_cast<std::int32_t>(v);
        else return usage();
    }
    if (chunk < 1 || chunk > 16384)
        return usage();

    host::AudioFile damaged, clean;
    std::string error;
    if (!host::readWav(argv[1], damaged, error) || !host::readWav(argv[2], clean, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    const std::size_t channelCount = damaged.channels.size();
    if (channelCount < 1 || channelCount > 2 || clean.channels.size() != channelCount ||
        clean.frames() != damaged.frames() || clean.sampleRate != damaged.sampleRate) {
        std::fprintf(stderr, "the damaged and clean files differ in shape, or have more than two channels\n");
        return 1;
    }
    const double rate = damaged.sampleRate;
    const std::int64_t frames = static_cast<std::int64_t>(damaged.frames());

    std::vector<double> events, bands;
    std::vector<std::unique_ptr<Channel>> channels;
    std::vector<std::unique_ptr<Receiver>> receivers;
    for (std::size_t c = 0; c < channelCount; ++c) {
        auto ch = std::make_unique<Channel>();
        ch->stage.init(rate);
        ch->extractor.init(rate, static_cast<std::int32_t>(std::lround(rate * kTransientGranuleSeconds)));
        ch->history.init(std::llround(rate * kInputHistorySeconds));
        ch->stage.setSettings(settings);
        ch->extractor.setGainDb(settings.on ? static_cast<double>(settings.transientsDb) : 0.0);
        for (auto* v : {&ch->input, &ch->delayed, &ch->detection, &ch->processed, &ch->dry})
            v->assign(static_cast<std::size_t>(chunk), 0.0);
        auto rx = std::make_unique<Receiver>();
        rx->channel = static_cast<int>(c);
        rx->permissive = permissive;
        rx->delay = ch->extractor.delay();
        rx->clean = &clean.channels[c];
        rx->damaged = &damaged.channels[c];
        rx->events = &events;
        rx->bands = &bands;
        ch->stage.dumpHook = TrainingDumpHook{rx.get(), onEvent, onBand};
        channels.push_back(std::move(ch));
        receivers.push_back(std::move(rx));
    }
    if (channelCount == 2) {
        for (std::size_t c = 0; c < 2; ++c) {
            Channel& other = *channels[1 - c];
            channels[c]->stage.partner = nullptr;
            channels[c]->stage.partnerInput = PartnerInput{&other.history.data, &other.history.written};
            channels[c]->stage.partnerDelay = channels[c]->extractor.delay();
        }
    }

    // Run past the end by the whole delay so that every file sample is decided.
    const std::int64_t delay = channels[0]->extractor.delay() + channels[0]->stage.latency();
    const std::int64_t total = frames + delay + chunk;
    std::vector<float> raw(static_cast<std::size_t>(chunk));
    for (std::int64_t pos = 0; pos < total; pos += chunk) {
        const auto n = static_cast<std::int32_t>(std::min<std::int64_t>(chunk, total - pos));
        for (std::size_t c = 0; c < channelCount; ++c) {
            for (std::int32_t i = 0; i < n; ++i) {
                const std::int64_t k = pos + i;
                raw[static_cast<std::size_t>(i)] = k < frames ? damaged.channels[c][static_cast<std::size_t>(k)] : 0.0f;
            }
            channels[c]->history.write(raw.data(), n);
        }
        for (std::size_t c = 0; c < channelCount; ++c) {
            Channel& ch = *channels[c];
            for (std::int32_t i = 0; i < n; ++i) {
                const std::int64_t k = pos + i;
                ch.input[static_cast<std::size_t>(i)] =
                    k < frames ? static_cast<double>(damaged.channels[c][static_cast<std::size_t>(k)]) : 0.0;
            }
            ch.extractor.process(ch.input.data(), ch.delayed.data(), ch.detection.data(), n, nullptr);
            ch.stage.process(ch.delayed.data(), ch.processed.data(), ch.dry.data(), n, ch.detection.data());
        }
    }

    const std::string prefix = argv[3];
    if (!writeRows(prefix + ".events", events) || !writeRows(prefix + ".bands", bands)) {
        std::fprintf(stderr, "cannot write %s.*\n", prefix.c_str());
        return 1;
    }
    std::FILE* info = std::fopen((prefix + ".info").c_str(), "w");
    if (info == nullptr)
        return 1;
    std::fprintf(info, "rate %.17g\nchannels %zu\nframes %lld\ndelay %d\nevents %zu\nbands %zu\n", rate, channelCount,
                 static_cast<long long>(frames), channels[0]->extractor.delay(), events.size() / kEventColumns,
                 bands.size() / kBandColumns);
    return std::fclose(info) == 0 ? 0 : 1;
}
