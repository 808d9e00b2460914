// The activity sum stops early only where the whole sum gives the same
// answer: spectra whose sum crosses the threshold early, late or never, with
// infinite parts and NaN parts before and after the crossing.

#include "restoration/noise/activity_energy.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

namespace ktr {
namespace {

using Complex = std::complex<double>;

double plainSum(const std::vector<Complex>& x, double scale)
{
    double energy = 0.0;
    for (const Complex& v : x) {
        const double m = std::sqrt(v.real() * v.real() + v.imag() * v.imag()) * scale;
        energy += static_cast<float>(m * m);
    }
    return energy;
}

TEST(ActivityEnergy, SameAnswerAsTheWholeSum)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::int32_t bins = 257;
    const double scale = 2.0 / 512;
    std::mt19937 random(7);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    struct Case {
        double level;      // of every bin
        std::int32_t loud; // a bin of level 1 (-1: none)
        std::int32_t odd;  // a bin with the special part (-1: none)
        double special;
    };
    const Case cases[] = {
        {1e-3, -1, -1, 0.0},   {0.0, -1, -1, 0.0},   {0.0, 200, -1, 0.0}, {1e-12, -1, -1, 0.0},
        {2e-9, -1, -1, 0.0},   {0.0, 3, 250, nan},   {1e-3, -1, 0, nan},  {1e-3, -1, 17, nan},
        {1e-3, -1, 256, nan},  {0.0, 100, 40, nan},  {0.0, 40, 100, nan}, {0.0, -1, 5, inf},
        {1e-3, -1, 250, inf},  {0.0, 0, 1, -inf},    {1e300, -1, -1, 0.0},
    };
    for (const Case& c : cases) {
        std::vector<Complex> x(bins);
        for (Complex& v : x)
            v = {c.level * unit(random), c.level * unit(random)};
        if (c.loud >= 0)
            x[static_cast<size_t>(c.loud)] = {1.0, -1.0};
        if (c.odd >= 0)
            x[static_cast<size_t>(c.odd)].imag(c.special);
        const bool expected = plainSum(x, scale) > kActivityEnergy;
        for (std::int32_t measured : {0, 1, 16, 40, bins}) {
            std::vector<double> magnitude(bins, -1.0);
            binMagnitudes(x.data(), measured, scale, magnitude.data());
            const double energy = activityEnergy(x.data(), magnitude.data(), measured, bins, scale);
            EXPECT_EQ(energy > kActivityEnergy, expected)
                << "level " << c.level << " loud " << c.loud << " odd " << c.odd << " measured " << measured;
        }
    }
}

} // namespace
} // namespace ktr
