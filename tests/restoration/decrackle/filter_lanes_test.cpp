// The lane passes of DeCrackle's zero-phase filters against plain Biquad
// sections run one after the other, bit for bit.

#include "restoration/decrackle/crackle_filter_lanes.h"

#include "dsp/cpu_features.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

namespace ktr {
namespace {

// Compares DeCrackle's lane filters with scalar filtering, double for double, in the forward pass,
// the backward pass and the head that is filtered alongside it. Sections holds five designed
// filters; the lane table is built from the same five, and the run method supplies the expected
// values. A forward run has to come before a backward one over the same outputs, because the
// backward run takes those outputs as its input. The state left by the head is then fed into a
// further forward call, to show that a stream may be cut between blocks.
struct Sections {
    Biquad high, midHigh, lowHigh, midLow, lowLow;

    explicit Sections(double rate)
    {
        // This is 1/sqrt(2), the quality factor of a Butterworth section, whose response has no
        // peak near the corner.
        const double q = 0.7071067811865476;
        high.designHighpass(2000.0, rate, q);
        midHigh.designHighpass(1000.0, rate, q);
        lowHigh.designHighpass(500.0, rate, q);
        midLow.designLowpass(4000.0, rate, q);
        lowLow.designLowpass(2000.0, rate, q);
    }

    // x through the high-pass and the two band cascades from zero state.
    void run(const double* x, std::int64_t n, bool backward, double* hp, double* mf, double* lf) const
    {
        // Filtering changes a section's state, so run works on copies; the designed sections stay
        // as they were, and run can be called repeatedly and remain const.
        Biquad h = high, mh = midHigh, lh = lowHigh, ml = midLow, ll = lowLow;
        for (Biquad* s : {&h, &mh, &lh, &ml, &ll}) s->reset();
        for (std::int64_t i = 0; i < n; ++i) {
            const std::int64_t k = backward ? n - 1 - i : i;
            const double v = x[k];
            // Going backward, each band filters its own forward output in place. The old value at
            // k is read before the new one is written there, and x has no influence on the result.
            const double m = backward ? mf[k] : v;
            const double l = backward ? lf[k] : v;
            hp[k] = h.process(backward ? hp[k] : v);
            mf[k] = ml.process(mh.process(m));
            lf[k] = ll.process(lh.process(l));
        }
    }
};

// Blocks with heads of every kind: none, one sample, part of the block, all
// of it and longer than the block.
TEST(CrackleFilterLanes, BackwardPassAndHeadGivePlainSectionBits)
{
    if (!cpuHasAvx()) GTEST_SKIP() << "no AVX";
    const Sections s(48000.0);
    const CrackleLaneTable t = makeCrackleLaneTable(s.high, s.midHigh, s.lowHigh, s.midLow, s.lowLow);
    std::mt19937_64 random(3);
    std::normal_distribution<double> noise(0.0, 0.3);
    for (const auto& [n, headLength] : std::vector<std::pair<std::int64_t, std::int64_t>>{
             {1, 0}, {1, 1}, {2, 1}, {37, 0}, {37, 1}, {37, 2}, {37, 20}, {37, 37}, {37, 50}, {3964, 2940}}) {
        std::vector<double> x(static_cast<std::size_t>(n));
        std::vector<double> headX(static_cast<std::size_t>(headLength));
        for (double& v : x) v = noise(random);
        for (double& v : headX) v = noise(random);
        // The forward pass from zero state, then both passes of the lanes.
        std::vector<double> hp(x.size()), mf(x.size()), lf(x.size());
        CrackleFilterStates state;
        crackleForwardLanes(t, state, x.data(), 0, n, hp.data(), mf.data(), lf.data());
        std::vector<double> headHp(headX.size()), headMf(headX.size()), headLf(headX.size());
        CrackleFilterStates next;
        crackleBackwardLanes(t, hp.data(), mf.data(), lf.data(), n, headX.data(), headLength, headHp.data(),
                             headMf.data(), headLf.data(), next);

        std::vector<double> wantHp(x.size()), wantMf(x.size()), wantLf(x.size());
        s.run(x.data(), n, false, wantHp.data(), wantMf.data(), wantLf.data());
        s.run(x.data(), n, true, wantHp.data(), wantMf.data(), wantLf.data());
        // Of a head longer than the block only the first n samples count: with n = 37 and a head
        // of 50, 37 outputs are compared and the other 13 are not looked at.
        const std::int64_t headed = std::min(headLength, n);
        std::vector<double> wantHeadHp(headX.size()), wantHeadMf(headX.size()), wantHeadLf(headX.size());
        s.run(headX.data(), headed, false, wantHeadHp.data(), wantHeadMf.data(), wantHeadLf.data());
        for (std::int64_t k = 0; k < n; ++k) {
            ASSERT_EQ(hp[k], wantHp[k]) << n << " " << headLength << " at " << k;
            ASSERT_EQ(mf[k], wantMf[k]) << n << " " << headLength << " at " << k;
            ASSERT_EQ(lf[k], wantLf[k]) << n << " " << headLength << " at " << k;
        }
        for (std::int64_t k = 0; k < headed; ++k) {
            ASSERT_EQ(headHp[k], wantHeadHp[k]) << n << " " << headLength << " head at " << k;
            ASSERT_EQ(headMf[k], wantHeadMf[k]) << n << " " << headLength << " head at " << k;
            ASSERT_EQ(headLf[k], wantHeadLf[k]) << n << " " << headLength << " head at " << k;
        }
        // The head's end state continues the forward pass of the next block.
        const double more[2] = {0.0, noise(random)};
        // The range from 1 to 2 passed below filters more[1] alone, so that one output shows
        // whether the state was carried over. Without a head the carried state has to act like the
        // zero state.
        CrackleFilterStates carried = next;
        double moreHp[2] = {}, moreMf[2] = {}, moreLf[2] = {};
        crackleForwardLanes(t, carried, more, 1, 2, moreHp, moreMf, moreLf);
        std::vector<double> whole(headX.begin(), headX.begin() + headed);
        whole.push_back(more[1]);
        std::vector<double> wholeHp(whole.size()), wholeMf(whole.size()), wholeLf(whole.size());
        s.run(whole.data(), headed + 1, false, wholeHp.data(), wholeMf.data(), wholeLf.data());
        EXPECT_EQ(moreHp[1], wholeHp.back()) << n << " " << headLength;
        EXPECT_EQ(moreMf[1], wholeMf.back()) << n << " " << headLength;
        EXPECT_EQ(moreLf[1], wholeLf.back()) << n << " " << headLength;
    }
}

} // namespace
} // namespace ktr
