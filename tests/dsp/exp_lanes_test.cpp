// The lanes against the library call, bit for bit: values spread over the
// whole range the lanes take and past it, floats (the transient masks'
// arguments), values whose results sit near rounding midpoints, special
// values, and every tail length.

#include "dsp/exp_lanes.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

namespace ktr {
namespace {

struct Form {
    const char* name;
    void (*lanes)(const double*, std::int32_t, double*);
    double (*library)(double);
};

const Form kForms[] = {
    {"exp", expLanes, [](double x) { return std::exp(x); }},
    {"pow10", tenPowerLanes, [](double x) { return std::pow(10.0, x); }},
};

// Mismatches of the lanes over x, counted (the first few reported).
int mismatches(const Form& form, const std::vector<double>& x)
{
    std::vector<double> out(x.size());
    form.lanes(x.data(), static_cast<std::int32_t>(x.size()), out.data());
    int bad = 0;
    for (size_t i = 0; i < x.size(); ++i) {
        const double want = form.library(x[i]);
        if (std::bit_cast<std::uint64_t>(out[i]) != std::bit_cast<std::uint64_t>(want) &&
            !(std::isnan(out[i]) && std::isnan(want))) {
            if (++bad <= 5)
                ADD_FAILURE() << form.name << "(" << std::hexfloat << x[i] << ") = " << out[i] << ", library "
                              << want;
        }
    }
    return bad;
}

TEST(ExpLanes, MatchesTheLibraryOverTheRange)
{
    std::mt19937_64 random(11);
    for (const Form& form : kForms) {
        std::vector<double> x;
        // Uniform over growing ranges, as doubles and as floats.
        for (const double range : {1e-6, 0.01, 1.0, 10.0, 60.0, 199.0, 250.0}) {
            std::uniform_real_distribution<double> u(-range, range);
            for (int i = 0; i < 200000; ++i) {
                const double v = u(random);
                x.push_back(i % 2 == 0 ? v : static_cast<double>(static_cast<float>(v)));
            }
        }
        // Every float from -40 to 40 in steps of 2^-12 and their neighbours,
        // where the reduced argument sits at the ends of its range.
        for (double v = -40.0; v <= 40.0; v += 0x1p-12) {
            x.push_back(v);
            x.push_back(std::nextafter(v, 100.0));
        }
        EXPECT_EQ(mismatches(form, x), 0) << form.name;
    }
}

TEST(ExpLanes, MatchesTheLibraryNearMidpoints)
{
    // Arguments whose results lie close to a rounding midpoint: search near
    // random points for values whose library result's neighbours bracket
    // the true value most evenly (long double gives it to about 2^-64).
    std::mt19937_64 random(5);
    std::uniform_real_distribution<double> u(-30.0, 30.0);
    for (const Form& form : kForms) {
        std::vector<double> x;
        for (int i = 0; i < 400; ++i) {
            double v = u(random);
            for (int step = 0; step < 2000; ++step) {
                v = std::nextafter(v, 100.0);
                const long double exact = form.library == kForms[0].library
                                              ? std::exp(static_cast<long double>(v))
                                              : std::pow(10.0L, static_cast<long double>(v));
                const double y = static_cast<double>(exact);
                const long double ulp = std::nextafter(y, HUGE_VAL) - y;
                const long double offset = std::fabs((exact - y) / ulp);
                if (offset > 0.47L) x.push_back(v);
            }
        }
        EXPECT_GT(x.size(), 1000u);
        EXPECT_EQ(mismatches(form, x), 0) << form.name;
    }
}

TEST(ExpLanes, SpecialValuesAndTails)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<double> special = {0.0,      -0.0,   1.0,     -1.0,   inf,     -inf,   nan,
                                         -nan,     709.0,  710.0,   -745.0, -746.0,  1e300,  -1e300,
                                         200.0,    -200.0, 199.999, 5e-324, -5e-324, 1e-310, 0x1p-60,
                                         -0x1p-60, 0.5,    0.3,     2.0,    -2.0,    86.0,   -86.0};
    for (const Form& form : kForms) {
        EXPECT_EQ(mismatches(form, special), 0) << form.name;
        // Every length up to 40 from a run of ordinary values.
        std::vector<double> run;
        for (int i = 0; i < 40; ++i) run.push_back(-7.0 + 0.37 * i);
        for (size_t n = 0; n <= run.size(); ++n)
            EXPECT_EQ(mismatches(form, std::vector<double>(run.begin(), run.begin() + n)), 0)
                << form.name << " length " << n;
    }
}

} // namespace
} // namespace ktr
