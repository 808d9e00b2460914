// Restoration figures of the noise reducer on hiss: a synthetic recording
// (plucked harmonic notes with rests) plus white hiss at -40 dBFS, reduced at
// the defaults and at Noise -10 dB (also with Smoothing 5 and with Treble
// Recovery 100 %). Prints, after the first three seconds:
//   attenuation  input over output level in noise-dominated 20 ms frames
//                (clean signal at least 10 dB below the hiss)
//   distortion   level of (output - input) relative to the clean signal in
//                signal-dominated frames (clean at least 20 dB above the hiss)
//   snr          waveform SNR of the output against the clean signal, and of
//                the input for comparison
//
//   noise_reduction_quality [rate]

#include "restoration/noise/noise_reducer.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

std::vector<double> recording(double rate, std::int64_t length)
{
    const double notes[] = {220.0, 330.0, 277.2, 440.0, 392.0, 659.3, 523.3, 293.7};
    std::vector<double> x(static_cast<std::size_t>(length), 0.0);
    const auto noteLength = static_cast<std::int64_t>(0.6 * rate);
    for (std::int64_t start = 0, n = 0; start < length; start += noteLength, ++n) {
        if (n % 4 == 3)
            continue;  // a rest
        const double f0 = notes[n % 8];
        for (std::int64_t k = 0; k < noteLength && start + k < length; ++k) {
            const double t = static_cast<double>(k) / rate;
            double v = 0.0;
            for (int h = 1; h <= 12 && h * f0 < rate / 2; ++h)
                v += std::sin(2.0 * kPi * h * f0 * t) / (h * h * 0.5 + 0.5);
            x[start + k] = 0.25 * v * std::exp(-3.0 * t);
        }
    }
    return x;
}

std::vector<double> hiss(std::int64_t length, double rmsDb)
{
    std::uint64_t state = 0x9E3779B97F4A7C15ULL;
    const double scale = std::pow(10.0, rmsDb / 20.0) * std::sqrt(3.0);
    std::vector<double> x(static_cast<std::size_t>(length));
    for (double& v : x) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        v = scale * (static_cast<double>(state >> 11) * (2.0 / 9007199254740992.0) - 1.0);
    }
    return x;
}

double energy(const std::vector<double>& x, std::int64_t begin, std::int64_t end)
{
    double e = 0.0;
    for (std::int64_t k = begin; k < end; ++k)
        e += x[k] * x[k];
    return e;
}

double db(double ratio)
{
    return 10.0 * std::log10(ratio + 1e-300);
}

void report(const char* name, const ktr::NoiseReductionSettings& s, double rate)
{
    const auto length = static_cast<std::int64_t>(12 * rate);
    const std::vector<double> clean = recording(rate, length);
    const std::vector<double> noise = hiss(length, -40.0);
    std::vector<double> input(clean.size());
    for (std::size_t k = 0; k < input.size(); ++k)
        input[k] = clean[k] + noise[k];

    auto reducer = std::make_unique<ktr::NoiseReducer>();
    reducer->init(rate);
    reducer->applySettings(s);
    std::vector<double> out = input;
    for (std::int64_t at = 0; at < length; at += 1024)
        reducer->process(out.data() + at, static_cast<std::int32_t>(std::min<std::int64_t>(1024, length - at)));
    const std::int64_t delay = reducer->latency();

    const auto frame = static_cast<std::int64_t>(0.02 * rate);
    double noiseIn = 0.0, noiseOut = 0.0, change = 0.0, signal = 0.0, error = 0.0, inputError = 0.0, total = 0.0;
    for (std::int64_t k = static_cast<std::int64_t>(3 * rate); k + frame + delay <= length; k += frame) {
        const double c = energy(clean, k, k + frame);
        const double n = energy(noise, k, k + frame);
        double diff = 0.0, err = 0.0, in = 0.0, o = 0.0;
        for (std::int64_t j = k; j < k + frame; ++j) {
            const double y = out[j + delay];
            diff += (y - input[j]) * (y - input[j]);
            err += (y - clean[j]) * (y - clean[j]);
            in += input[j] * input[j];
            o += y * y;
        }
        error += err;
        inputError += n;
        total += c;
        if (c < n * 0.1) {
            noiseIn += in;
            noiseOut += o;
        } else if (c > n * 100.0) {
            change += diff;
            signal += c;
        }
    }
    std::printf("%-28s attenuation %6.2f dB   distortion %7.2f dB   snr %6.2f dB (input %6.2f dB)\n", name,
                db(noiseIn / noiseOut), db(change / signal), db(total / error), db(total / inputError));
}

} // namespace

int main(int argc, char** argv)
{
    const double rate = argc > 1 ? std::atof(argv[1]) : 48000.0;
    ktr::NoiseReductionSettings s;
    s.on = true;
    report("defaults (Noise 0 dB)", s, rate);
    s.noiseDb = -10.0f;
    report("Noise -10 dB", s, rate);
    s.smoothing = 5.0f;
    report("Noise -10 dB, Smoothing 5", s, rate);
    s.smoothing = 0.0f;
    s.trebleRecoveryPercent = 100.0f;
    report("Noise -10 dB, Treble 100 %", s, rate);
    return 0;
}
