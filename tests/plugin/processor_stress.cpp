// Stress run of the processor as hosts drive it: every parameter automated at
// random block positions, transport jumps and stops, setState and
// setComponentState (and the controller's own state) from a second thread
// while audio runs, setProcessing toggles, and new rates, block sizes,
// channel counts and sample sizes between activations. Hostile samples (NaN,
// infinity, denormals, full scale) arrive now and then. Every output sample
// must be finite, every saved state holdable, and after each round plain
// input must come out again (nothing stuck).
//
//   processor_stress [--seed N] [--rounds N] [--seconds S]
//
// The seed is printed first; the same seed repeats the same host calls (the
// second thread's timing is the only thing left to chance).

#include "plugin/controller.h"
#include "plugin/processor.h"
#include "tools/host/offline_render.h"
#include "tools/host/parameter_changes.h"

#include "base/source/fobject.h"
#include "pluginterfaces/vst/ivstprocesscontext.h"
#include "public.sdk/source/common/memorystream.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

using Rng = std::mt19937_64;
using ktr::kParamCount;

// Exits without unwinding the stack, so a second thread that is still running needs no join and
// its std::thread object is never destroyed while joinable. The checks run on the program's first
// thread, which plays the audio thread during a round.
[[noreturn]] void fail(const char* what, std::uint64_t seed, int round)
{
    std::fprintf(stderr, "FAILED: %s (seed %llu, round %d)\n", what, static_cast<unsigned long long>(seed), round);
    std::exit(1);
}

double uniform(Rng& rng)
{
    // The distribution is built anew for each draw and carries nothing over, so the sequence
    // depends on the generator alone. The standard leaves its algorithm open: a seed repeats its
    // values only with the same standard library.
    return std::uniform_real_distribution<double>(0.0, 1.0)(rng);
}

// Both ends are included, so between(rng, 0, 7) == 0 is one chance in eight. lo must not exceed
// hi.
int between(Rng& rng, int lo, int hi)
{
    return std::uniform_int_distribution<int>(lo, hi)(rng);
}

// A normalized value as hosts send them: mostly inside 0..1, now and then the
// ends, values outside and NaN.
double hostValue(Rng& rng)
{
    // One draw chooses the class by rising thresholds: 2.5 % each for 0.0 and 1.0, 0.5 % each for
    // -0.5 and 1.5, 0.2 % for NaN. A pick of 0.057, for example, gives 1.5. The rest take a second
    // draw.
    const double pick = uniform(rng);
    if (pick < 0.05)
        return pick < 0.025 ? 0.0 : 1.0;
    if (pick < 0.06)
        return pick < 0.055 ? -0.5 : 1.5;
    if (pick < 0.062)
        return std::numeric_limits<double>::quiet_NaN();
    return uniform(rng);
}

std::vector<std::uint8_t> bytesOf(MemoryStream& stream)
{
    // The bytes are copied, so the result stays valid after the stream is gone.
    const char* p = stream.getData();
    return std::vector<std::uint8_t>(p, p + stream.getSize());
}

struct ReadStream : MemoryStream {
    explicit ReadStream(const std::vector<std::uint8_t>& bytes)
    {
        int32 written = 0;
        // An empty vector may have a null data pointer, so nothing is written for it.
        if (!bytes.empty())
            write(const_cast<std::uint8_t*>(bytes.data()), static_cast<int32>(bytes.size()), &written);
        // Writing left the position at the end; without the rewind the first read would find no
        // bytes.
        seek(0, kIBSeekSet, nullptr);
    }
};

// A processor state: version 1..5, 0..29 values, sometimes cut mid-value.
std::vector<std::uint8_t> randomState(Rng& rng)
{
    // The layout is a four-byte version followed by eight-byte doubles, all in the machine's own
    // byte order.
    std::vector<std::uint8_t> b(4);
    const std::int32_t version = between(rng, 1, 5);
    std::memcpy(b.data(), &version, 4);
    const int count = between(rng, 0, kParamCount);
    for (int k = 0; k < count; ++k) {
        const double v = hostValue(rng);
        const auto* p = reinterpret_cast<const std::uint8_t*>(&v);
        b.insert(b.end(), p, p + 8);
    }
    // One state in eight loses 0 to 3 bytes. Two values make 20 bytes; a cut of 3 leaves 17, so
    // the last value keeps 5 of its 8 bytes. Without values the cut reaches into the version, but
    // at least one byte remains.
    if (between(rng, 0, 7) == 0)
        b.resize(b.size() - static_cast<std::size_t>(between(rng, 0, 3)));
    return b;
}

// Exactly 0.0 and 1.0 pass; NaN, infinity and anything outside the range fail.
bool holdable(double v)
{
    return std::isfinite(v) && v >= 0.0 && v <= 1.0;
}

// Owns one processor and one controller for the whole run, so whatever a round leaves in them
// meets the next one. runRound is the entry: it calls configure, then audioRound against
// mainRound, then the two checks. The buffers and format fields belong to the audio side;
// mainRound touches only the processor and the controller.
struct Host {
    IPtr<ktr::Processor> processor = owned(new ktr::Processor());
    IPtr<ktr::Controller> controller = owned(new ktr::Controller());
    std::uint64_t seed = 0;
    int round = 0;

    int32 channels = 2;
    int32 maxBlock = 512;
    int32 sampleSize = kSample32;
    double rate = 44100.0;
    std::vector<std::vector<float>> in32, out32;
    std::vector<std::vector<double>> in64, out64;
    std::vector<float*> inPtr32, outPtr32;
    std::vector<double*> inPtr64, outPtr64;
    // Kept from round to round, so a new round goes on where the last one left the timeline.
    TSamples position = 0;

    void check(bool ok, const char* what)
    {
        if (!ok)
            fail(what, seed, round);
    }

    // Needs an inactive processor, which runRound sees to. The arrangement and the set-up must
    // both be accepted before the next activation.
    void configure(Rng& rng)
    {
        static const double rates[] = {8000, 11025, 22050, 44100, 48000, 88200, 96000, 192000, 384000};
        rate = rates[between(rng, 0, 8)];
        channels = between(rng, 1, 8);
        static const int32 blocks[] = {1, 2, 7, 64, 256, 500, 1024, 4096, 16384};
        // One time in four any size from 1 to 16384 is drawn, otherwise one of the nine listed
        // sizes.
        maxBlock = between(rng, 0, 3) == 0 ? between(rng, 1, 16384) : blocks[between(rng, 0, 8)];
        sampleSize = between(rng, 0, 2) == 0 ? kSample64 : kSample32;

        SpeakerArrangement arrangement = ktr::host::arrangementFor(channels);
        check(processor->setBusArrangements(&arrangement, 1, &arrangement, 1) == kResultOk, "arrangement refused");
        ProcessSetup setup{kRealtime, sampleSize, maxBlock, rate};
        check(processor->setupProcessing(setup) == kResultOk, "set-up refused");
        // Room for blocks up to twice the announced size, and for the
        // check's blocks of at least 1024.
        const std::size_t room = 2 * static_cast<std::size_t>(std::max<int32>(maxBlock, 1024));
        // Both sample widths get buffers, since fillInput writes both whichever one the round
        // uses. An announced size of 64 gives room for 2048 frames, 4096 gives 8192.
        in32.assign(channels, std::vector<float>(room));
        out32.assign(channels, std::vector<float>(room));
        in64.assign(channels, std::vector<double>(room));
        out64.assign(channels, std::vector<double>(room));
        // The pointers are gathered after the assignments above, which may move the storage. They
        // hold until the next configure because nothing resizes the buffers in between.
        inPtr32.clear(), outPtr32.clear(), inPtr64.clear(), outPtr64.clear();
        for (int32 c = 0; c < channels; ++c) {
            inPtr32.push_back(in32[c].data());
            outPtr32.push_back(out32[c].data());
            inPtr64.push_back(in64[c].data());
            outPtr64.push_back(out64[c].data());
        }
    }

    // Fills n input frames of every channel; kind 0 plain noise, then
    // silence, full scale, and hostile samples.
    void fillInput(Rng& rng, int32 n, int kind)
    {
        std::normal_distribution<float> noise(0.0f, 0.1f);
        for (int32 c = 0; c < channels; ++c)
            for (int32 i = 0; i < n; ++i) {
                // Noise is drawn for every kind and then replaced where the kind asks for it. Full
                // scale is a square wave: 37 samples at 1, then 37 at -1.
                float x = noise(rng);
                if (kind == 1)
                    x = 0.0f;
                else if (kind == 2)
                    x = (i / 37) % 2 == 0 ? 1.0f : -1.0f;
                else if (kind == 3) {
                    // Of 41 equally likely picks, 0 gives NaN, 1 and 2 the two infinities, 3 to 19
                    // denormals of that many smallest steps; 20 to 40 keep the noise.
                    const int pick = between(rng, 0, 40);
                    if (pick == 0)
                        x = std::numeric_limits<float>::quiet_NaN();
                    else if (pick <= 2)
                        x = (pick == 1 ? 1.0f : -1.0f) * std::numeric_limits<float>::infinity();
                    else if (pick < 20)
                        x = std::numeric_limits<float>::denorm_min() * static_cast<float>(pick);
                }
                in32[c][i] = x;
                // The 64-bit buffer takes the float value widened, so both sample sizes hear the
                // same signal.
                in64[c][i] = x;
            }
    }

    // One block of n frames; returns the output's energy.
    double block(int32 n, IParameterChanges* changes, const ProcessContext* context)
    {
        AudioBusBuffers inBus{}, outBus{};
        inBus.numChannels = outBus.numChannels = channels;
        // The 32-bit and 64-bit pointers share a union in AudioBusBuffers, so only the one that
        // matches the sample size may be set.
        if (sampleSize == kSample64) {
            inBus.channelBuffers64 = inPtr64.data();
            outBus.channelBuffers64 = outPtr64.data();
        } else {
            inBus.channelBuffers32 = inPtr32.data();
            outBus.channelBuffers32 = outPtr32.data();
        }
        // Fields left at zero tell the processor that there are no events and no place for output
        // parameter changes.
        ProcessData data{};
        data.processMode = kRealtime;
        data.symbolicSampleSize = sampleSize;
        data.numSamples = n;
        data.numInputs = data.numOutputs = 1;
        data.inputs = &inBus;
        data.outputs = &outBus;
        data.processContext = const_cast<ProcessContext*>(context);
        data.inputParameterChanges = changes;
        check(processor->process(data) == kResultOk, "process refused a block");
        // Only the n frames just processed are looked at. A block of 0 frames gives 0.0, but must
        // still be accepted.
        double energy = 0.0;
        for (int32 c = 0; c < channels; ++c)
            for (int32 i = 0; i < n; ++i) {
                const double y = sampleSize == kSample64 ? out64[c][i] : out32[c][i];
                check(std::isfinite(y), "output not finite");
                energy += y * y;
            }
        return energy;
    }

    // Runs after the second thread is joined, so the values read here cannot change meanwhile.
    void checkSavedStates()
    {
        MemoryStream stream;
        check(processor->getState(&stream) == kResultOk, "getState failed");
        // Four bytes of version and 29 values of 8 bytes make 236 bytes. The length has to be
        // checked before the copy below, which reads that far.
        check(stream.getSize() == 4 + 8 * kParamCount, "processor state of a wrong length");
        double values[kParamCount];
        std::memcpy(values, stream.getData() + 4, sizeof values);
        for (double v : values)
            check(holdable(v), "processor state holds a value no parameter can hold");
        // The controller went through the same random states, both from the processor's side and
        // through its own saved state.
        for (int id = 0; id < kParamCount; ++id)
            check(holdable(controller->getParamNormalized(static_cast<ParamID>(id))), "controller value outside 0..1");
    }

    // Audio thread: blocks of random size with automation and transport,
    // while the main thread restores states.
    void audioRound(Rng& rng, std::atomic<bool>& done)
    {
        // The queues and the context live for the whole round; the context starts out stopped and
        // keeps its state until a transport pick changes it.
        ktr::host::ParameterChanges changes;
        ProcessContext context{};
        context.sampleRate = rate;
        const int blocks = between(rng, 20, 120);
        // Keeps the work per round alike for all channel counts: 120000 frames for one channel,
        // 15000 for eight. The budget is tested before a block, so the last one may go past it.
        const std::int64_t frameBudget = 120000 / channels;
        std::int64_t frames = 0;
        for (int b = 0; b < blocks && frames < frameBudget; ++b) {
            int32 n = between(rng, 1, maxBlock);
            // One block in 31 is empty and one in 31 is oversized. With 64 announced, an oversized
            // block has 65 to 128 frames, which the buffers from configure can hold.
            const int shape = between(rng, 0, 30);
            if (shape == 0)
                n = 0;  // a parameter-only call
            else if (shape == 1)
                n = std::min<int32>(2 * maxBlock, maxBlock + between(rng, 1, maxBlock));  // larger than announced
            changes.clear();
            const int automated = between(rng, 0, 6);
            for (int k = 0; k < automated; ++k) {
                const auto id = static_cast<ParamID>(between(rng, 0, kParamCount));  // one past the last, too
                int32 offset = 0;
                for (int p = between(rng, 1, 3); p > 0; --p) {
                    // Offsets within one run of points never go back and stay inside the block:
                    // with 64 frames, 50 plus a step of 30 becomes 63. In an empty block they are
                    // all 0.
                    offset = std::min<int32>(std::max<int32>(n - 1, 0), offset + between(rng, 0, std::max(n, 1)));
                    changes.add(id, hostValue(rng), offset);
                }
            }
            // Of 41 picks, 0 moves the position, 1 stops, 2 withholds the context for this block,
            // 3 changes nothing, and the other 37 play.
            const int transport = between(rng, 0, 40);
            if (transport == 0)
                position = between(rng, 0, 1 << 24);  // jump
            else if (transport == 1)
                context.state = 0;  // stopped
            else if (transport > 3)
                context.state = ProcessContext::kPlaying;
            context.projectTimeSamples = position;
            // Nine blocks in 13 carry plain noise; the others share silence, full scale and
            // hostile samples.
            fillInput(rng, n, between(rng, 0, 12) < 9 ? 0 : between(rng, 1, 3));
            block(n, &changes, transport == 2 ? nullptr : &context);
            // The position moves on only while playing, even if this block went out without a
            // context. Stopped blocks therefore repeat the same position.
            if (context.state & ProcessContext::kPlaying)
                position += n;
            frames += n;
            if (between(rng, 0, 60) == 0) {
                check(processor->setProcessing(false) == kResultOk, "setProcessing(false) refused");
                check(processor->setProcessing(true) == kResultOk, "setProcessing(true) refused");
            }
        }
        // Lets mainRound leave its loop. A failed check never gets here, but it ends the whole
        // process, so nobody is left waiting.
        done.store(true);
    }

    // Main thread: state restores and saves while audio runs.
    void mainRound(std::uint64_t mainSeed, std::atomic<bool>& done)
    {
        // A generator of its own, because sharing one between two threads would be a data race.
        // The states come in a fixed order for a seed; how many are used depends on timing.
        Rng rng(mainSeed);
        while (!done.load()) {
            const std::vector<std::uint8_t> state = randomState(rng);
            // Each reader needs its own stream, since reading moves the position.
            ReadStream forProcessor(state), forController(state);
            // The results are not looked at, as these states may be cut short. What they leave
            // behind is judged by checkSavedStates.
            processor->setState(&forProcessor);
            controller->setComponentState(&forController);
            MemoryStream saved;
            processor->getState(&saved);
            MemoryStream controllerSaved;
            controller->getState(&controllerSaved);
            ReadStream back(bytesOf(controllerSaved));
            controller->setState(&back);
            std::this_thread::yield();
        }
    }

    // After a round: default settings and every stage on, plain input must
    // give output again.
    void checkNotStuck(Rng& rng)
    {
        // Builds a complete state, version and a default for every parameter, so that no value
        // from the random states survives.
        std::vector<std::uint8_t> defaults(4);
        const std::int32_t version = 4;
        std::memcpy(defaults.data(), &version, 4);
        for (int id = 0; id < kParamCount; ++id) {
            const double v = ktr::kParamSpecs[id].defaultNormalized;
            const auto* p = reinterpret_cast<const std::uint8_t*>(&v);
            defaults.insert(defaults.end(), p, p + 8);
        }
        ReadStream in(defaults);
        check(processor->setState(&in) == kResultOk, "default state refused");
        ProcessContext context{};
        context.state = ProcessContext::kPlaying;
        context.sampleRate = rate;
        // Every stage on, Noise Reduction too.
        ktr::host::ParameterChanges everyStage;
        everyStage.add(ktr::kParamNoiseReductionOn, 1.0);
        // Tiny announced blocks would take long to cover the latency: blocks
        // larger than announced are fine.
        const int32 n = std::max<int32>(maxBlock, 1024);
        // Runs past the latency before judging. With 64 announced, n is 1024, so at least 8192
        // frames follow the latency.
        const std::int64_t needed = processor->getLatencySamples() + 4 * static_cast<std::int64_t>(n) + 4096;
        double last = 0.0;
        for (std::int64_t done = 0; done < needed; done += n) {
            context.projectTimeSamples = position;
            fillInput(rng, n, 0);
            // Only the last block's energy is kept, since earlier ones may be silent while the
            // latency fills. The switch goes out with the first block alone and is expected to
            // last.
            last = block(n, done == 0 ? &everyStage : nullptr, &context);
            position += n;
        }
        check(last > 0.0, "output stuck at silence after the round");
    }

    void runRound(Rng& rng)
    {
        check(processor->setActive(false) == kResultOk, "setActive(false) refused");
        configure(rng);
        check(processor->setActive(true) == kResultOk, "setActive(true) refused");
        check(processor->setProcessing(true) == kResultOk, "setProcessing(true) refused");
        std::atomic<bool> done{false};
        // Drawn before the thread starts, because from then on audioRound uses rng.
        const std::uint64_t mainSeed = rng();
        // The new thread plays the host's main thread, while the calling thread goes on as the
        // audio thread.
        std::thread main([&] { mainRound(mainSeed, done); });
        audioRound(rng, done);
        // The thread refers to done and to this object, so it must end before done goes out of
        // scope and before the checks read the states.
        main.join();
        checkSavedStates();
        checkNotStuck(rng);
        check(processor->setProcessing(false) == kResultOk, "setProcessing(false) refused");
    }
};

} // namespace

int main(int argc, char** argv)
{
    std::uint64_t seed = std::random_device{}();
    int rounds = 0;
    double seconds = 0.0;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        if (a == "--seed")
            seed = std::strtoull(argv[i + 1], nullptr, 10);
        else if (a == "--rounds")
            rounds = std::atoi(argv[i + 1]);
        else if (a == "--seconds")
            seconds = std::atof(argv[i + 1]);
        else {
            std::fprintf(stderr, "usage: processor_stress [--seed N] [--rounds N] [--seconds S]\n");
            return 2;
        }
    }
    // With neither limit given, four rounds are run.
    if (rounds <= 0 && seconds <= 0.0)
        rounds = 4;
    std::printf("processor_stress seed %llu\n", static_cast<unsigned long long>(seed));
    // Flushed at once, so that the seed is on record even if a later round crashes.
    std::fflush(stdout);

    Host host;
    host.seed = seed;
    if (host.processor->initialize(nullptr) != kResultOk || host.controller->initialize(nullptr) != kResultOk)
        fail("initialize failed", seed, 0);
    // One generator feeds all rounds, so repeating round 3 means running rounds 0 to 2 first.
    Rng rng(seed);
    const auto start = std::chrono::steady_clock::now();
    auto elapsed = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };
    int round = 0;
    // A round count takes precedence over the seconds. Time is looked at only between rounds, so
    // the last round may run over.
    for (; (rounds > 0 && round < rounds) || (rounds <= 0 && elapsed() < seconds); ++round) {
        host.round = round;
        const double began = elapsed();
        host.runRound(rng);
        std::printf("round %d: %g Hz, %d channels, blocks up to %d, %d-bit, %.1f s\n", round, host.rate,
                    static_cast<int>(host.channels), static_cast<int>(host.maxBlock),
                    host.sampleSize == kSample64 ? 64 : 32, elapsed() - began);
    }
    // A round leaves the processor active, so it is deactivated before terminate.
    host.processor->setActive(false);
    host.processor->terminate();
    host.controller->terminate();
    std::printf("processor_stress: %d rounds in %.1f s, seed %llu, all outputs finite\n", round, elapsed(),
                static_cast<unsigned long long>(seed));
    return 0;
}
