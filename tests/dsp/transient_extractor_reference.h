#pragma once
// A slow, plain reference of the transient extractor, for comparison with the
// real one: the whole signal in memory, every frame kept, a direct discrete
// Fourier transform, the temporal median by sorting each bin's window and the
// frequency median by sorting each neighbourhood. It always analyses (like
// the extractor with `forced` set) and computes only the transient component;
// the delayed and emphasised outputs follow from it.
//
// Header-only, for the one test that uses it.
//
//   referenceTransient (input, rate, delay, maskOffsets)
//       the transient output for every input sample, the output delayed by
//       `delay` samples (0 before). maskOffsets, when given, replaces the
//       mask offset c of the two resolutions.

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <vector>

namespace ktr::test {
namespace reference {

constexpr double kPi = 3.14159265358979323846;
using Complex = std::complex<double>;

struct Row {
    double sizeAt96k, windowMs, medianWidthHz, a, b, c, lowerHz, upperHz;
};
constexpr Row kRows[2] = {
    {1024, 50, 1000, 0.283, 0.307, 6.23, 1000, 4000},
    {256, 25, 3000, 0.457, 0.004, 4.78, 4000, 0},
};

// L(f, e): the raised-cosine step of a quarter octave either side of an edge.
inline double step(double f, double edge, double withoutEdge)
{
    if (edge <= 0)
        return withoutEdge;
    const double d = std::log2(f) - std::log2(edge);
    if (d <= -0.25)
        return 1;
    if (d >= 0.25)
        return 0;
    return 0.5 + 0.5 * std::cos(2 * kPi * d + kPi / 2);
}

inline float levelOf(Complex x, int n)
{
    const auto m = static_cast<float>(std::abs(x) * 2.0 / n);
    return 20.0f * std::log10(m + 1e-9f);
}

inline float medianOf(std::vector<float> values, std::size_t rank)
{
    std::sort(values.begin(), values.end());
    return values[rank];
}

inline void addResolution(const Row& row, double c, const std::vector<double>& x, double rate,
                   std::vector<double>& transient)
{
    const double w = row.sizeAt96k * rate / 96000.0;
    int n = 64;
    if (std::lround(w) > 64) {
        while (n < std::lround(w))
            n *= 2;
        if (n > 64 && n / w > 1.414)
            n /= 2;
    }
    const int hop = n / 4;
    const int bins = n / 2 + 1;
    const int frames = std::max(static_cast<int>(std::lround(row.windowMs * 0.001 * rate / hop)) | 1, 3);
    const int half = frames / 2;
    const int width = std::max(static_cast<int>(std::lround(n * row.medianWidthHz / rate)) | 1, 3);

    std::vector<double> window(static_cast<std::size_t>(n)), weight(static_cast<std::size_t>(bins));
    for (int i = 0; i < n; ++i)
        window[i] = 0.5 - 0.5 * std::cos(2 * kPi * i / n);
    for (int i = 0; i < bins; ++i) {
        const double f = std::max(i * rate / n, 1.0);
        weight[i] = step(f, row.upperHz, 1.0) - step(f, row.lowerHz, 0.0);
    }
    // Levels are read only within half a median width of a weighted bin.
    int lowest = bins, highest = -1;
    for (int i = 0; i < bins; ++i)
        if (weight[i] > 0) {
            lowest = std::min(lowest, i);
            highest = i;
        }
    lowest = std::max(lowest - width / 2, 0);
    highest = std::min(highest + width / 2, bins - 1);
    std::vector<Complex> twiddle(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        twiddle[i] = std::polar(1.0, -2 * kPi * i / n);

    const auto length = static_cast<std::int64_t>(x.size());
    const std::int64_t frameTotal = length / hop;
    std::vector<std::vector<Complex>> spectra;
    std::vector<std::vector<float>> levels;
    for (std::int64_t k = 0; k < frameTotal; ++k) {
        std::vector<double> frame(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) {
            const std::int64_t pos = (k + 1) * hop - n + i;
            frame[i] = pos < 0 ? 0.0 : x[static_cast<std::size_t>(pos)] * window[i];
        }
        std::vector<Complex> spectrum(static_cast<std::size_t>(bins));
        std::vector<float> level(static_cast<std::size_t>(bins), -180.0f);
        for (int b = lowest; b <= highest; ++b) {
            Complex sum = 0;
            for (int i = 0; i < n; ++i)
                sum += frame[i] * twiddle[static_cast<std::size_t>((static_cast<std::int64_t>(b) * i) % n)];
            spectrum[b] = sum;
            level[b] = levelOf(sum, n);
        }
        spectra.push_back(spectrum);
        levels.push_back(level);
    }

    // Frame t is synthesised when frame t + half has been analysed.
    for (std::int64_t t = 0; t + half < frameTotal; ++t) {
        std::vector<Complex> masked(static_cast<std::size_t>(n));
        for (int b = 0; b < bins; ++b) {
            if (!(weight[b] > 0))
                continue;
            std::vector<float> around;
            for (std::int64_t j = t - half; j <= t + half; ++j)
                around.push_back(j < 0 ? -180.0f : levels[static_cast<std::size_t>(j)][b]);
            const float temporal = medianOf(around, static_cast<std::size_t>(half));
            std::vector<float> neighbours;
            for (int j = 0; j < width; ++j)
                neighbours.push_back(levels[static_cast<std::size_t>(t)][std::clamp(b - width / 2 + j, 0, bins - 1)]);
            const float spectral = medianOf(neighbours, static_cast<std::size_t>(width / 2));
            const float own = levels[static_cast<std::size_t>(t)][b];
            const float argument = static_cast<float>(c) - (static_cast<float>(row.a) * (spectral - temporal) +
                                                            static_cast<float>(row.b) * (own - temporal));
            const double mask = weight[b] / (1 + std::exp(static_cast<double>(argument)));
            masked[b] = spectra[static_cast<std::size_t>(t)][b] * mask;
        }
        for (int i = 1; i < n / 2; ++i)
            masked[n - i] = std::conj(masked[i]);
        std::vector<int> nonZero;
        for (int b = 0; b < n; ++b)
            if (masked[b] != Complex(0))
                nonZero.push_back(b);
        for (int i = 0; i < n; ++i) {
            const std::int64_t q = (t + 1) * hop - n + i;
            if (q < 0 || q >= length)
                continue;
            double re = 0;
            for (int b : nonZero)
                re += (masked[b] * std::conj(twiddle[static_cast<std::size_t>((static_cast<std::int64_t>(b) * i) % n)])).real();
            transient[static_cast<std::size_t>(q)] += window[i] * re * (2.0 / 3.0) / n;
        }
    }
}

} // namespace reference

inline std::vector<double> referenceTransient(const std::vector<double>& input, double rate,
                                              std::int32_t delay, const double* maskOffsets = nullptr)
{
    std::vector<double> aligned(input.size(), 0.0);
    for (int r = 0; r < 2; ++r)
        reference::addResolution(reference::kRows[r], maskOffsets != nullptr ? maskOffsets[r] : reference::kRows[r].c,
                                 input, rate, aligned);
    std::vector<double> out(input.size(), 0.0);
    for (std::size_t j = static_cast<std::size_t>(delay); j < out.size(); ++j)
        out[j] = aligned[j - static_cast<std::size_t>(delay)];
    return out;
}

} // namespace ktr::test
