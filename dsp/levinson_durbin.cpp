#include "dsp/levinson_durbin.h"

#include "dsp/avx_lanes.h"
#include "dsp/cpu_features.h"

#include <algorithm>

namespace ktr {

namespace {

// One recursion's running state. The coefficients live in a or in the
// scratch vector by turns: each step forms the new ones from the old into
// the other buffer, so nothing is copied back, and accumulates the next
// step's sum over them as they are formed (the same products in the same
// order as a separate pass would take).
struct Recursion {
    const double* r;
    std::int32_t p;
    double* a;
    double* current;
    double* next;
    double err;
    double sum = 0.0;  // sum_{j < i} current[j] r[i - j]
    std::int32_t i = 0;
    bool running = true;
    bool ok = false;

    Recursion(const double* r_, std::int32_t p_, double* a_, std::vector<double>& scratch)
        : r(r_), p(p_), a(a_), current(a_), err(r_[0])
    {
        scratch.resize(static_cast<std::size_t>(p) + 1);
        next = scratch.data();
        for (std::int32_t j = 0; j < p; ++j)
            a[j] = 0.0;
    }

    // Whether another step is due; settles the result when not. Written as
    // a positive test so that a NaN error ends the recursion.
    bool due()
    {
        if (!running)
            return false;
        if (err > 0.0 && i < p)
            return true;
        ok = err > 0.0;
        running = false;
        if (current != a)
            std::copy(current, current + i, a);
        return false;
    }

    double reflection() const { return (r[i + 1] - sum) / err; }

    void finishStep(double k, double nextSum)
    {
        next[i] = k;
        sum = nextSum + k * r[1];
        err = err * (1.0 - k * k);
        std::swap(current, next);
        ++i;
    }
};

void step(Recursion& s)
{
    const double k = s.reflection();
    const double* from = s.current;
    double* to = s.next;
    const double* r = s.r + s.i + 1;
    double nextSum = 0.0;
    for (std::int32_t j = 0; j < s.i; ++j) {
        to[j] = from[j] - k * from[s.i - 1 - j];
        nextSum += to[j] * r[-j];
    }
    s.finishStep(k, nextSum);
}

#if defined(__x86_64__) || defined(_M_X64)
// Four new coefficients j .. j + 3 of one recursion, and their terms added
// to its next sum.
__attribute__((target("avx"), always_inline)) inline double stepFourAvx(const double* from, double* to,
                                                                       const double* r, std::int32_t i,
                                                                       std::int32_t j, __m256d k, double sum)
{
    const __m256d value =
        _mm256_sub_pd(_mm256_loadu_pd(from + j), _mm256_mul_pd(k, avx::reversedAt(from + (i - 4 - j))));
    _mm256_storeu_pd(to + j, value);
    return avx::addLanesInOrder(sum, _mm256_mul_pd(value, avx::reversedAt(r - j - 3)));
}

// Both recursions' step in one pass, four coefficients at a time in 256-bit
// registers; each sum's terms are then added one by one in index order, so
// every value has the scalar loop's bits. The pair is bound by issue, not by
// its two chains of sums, so the fewer instructions pay off (a recursion on
// its own is bound by its chain and gains nothing). No FMA, and no 256-bit
// value leaves a register. Returns the first j not done.
__attribute__((target("avx"))) std::int32_t stepBothAvx(const double* fromS, double* toS, const double* rS,
                                                         double kS, double& sumS, const double* fromT, double* toT,
                                                         const double* rT, double kT, double& sumT, std::int32_t i)
{
    const __m256d kvS = _mm256_set1_pd(kS);
    const __m256d kvT = _mm256_set1_pd(kT);
    double s = sumS;
    double t = sumT;
    std::int32_t j = 0;
    for (; j + 4 <= i; j += 4) {
        s = stepFourAvx(fromS, toS, rS, i, j, kvS, s);
        t = stepFourAvx(fromT, toT, rT, i, j, kvT, t);
    }
    sumS = s;
    sumT = t;
    return j;
}
#else
std::int32_t stepBothAvx(const double*, double*, const double*, double, double&, const double*, double*,
                         const double*, double, double&, std::int32_t)
{
    return 0;
}
#endif

// Two recursions of the same step index at once: two independent chains of
// sums in flight instead of one.
void stepBoth(Recursion& s, Recursion& t)
{
    const double ks = s.reflection();
    const double kt = t.reflection();
    const std::int32_t i = s.i;
    const double* fs = s.current;
    const double* ft = t.current;
    double* ts = s.next;
    double* tt = t.next;
    const double* rs = s.r + i + 1;
    const double* rt = t.r + i + 1;
    double sumS = 0.0;
    double sumT = 0.0;
    static const bool useAvx = cpuHasAvx();
    std::int32_t j = useAvx ? stepBothAvx(fs, ts, rs, ks, sumS, ft, tt, rt, kt, sumT, i) : 0;
    for (; j < i; ++j) {
        ts[j] = fs[j] - ks * fs[i - 1 - j];
        tt[j] = ft[j] - kt * ft[i - 1 - j];
        sumS += ts[j] * rs[-j];
        sumT += tt[j] * rt[-j];
    }
    s.finishStep(ks, sumS);
    t.finishStep(kt, sumT);
}

} // namespace

bool levinsonDurbin(const double* r, std::int32_t p, double* a, std::vector<double>& scratch)
{
    if (p < 0)
        return false;
    Recursion s(r, p, a, scratch);
    while (s.due())
        step(s);
    return s.ok;
}

void levinsonDurbinPair(const double* r1, const double* r2, std::int32_t p, double* a1, double* a2,
                        std::vector<double>& scratch1, std::vector<double>& scratch2, bool& ok1, bool& ok2)
{
    ok1 = false;
    ok2 = false;
    if (p < 0)
        return;
    Recursion s(r1, p, a1, scratch1);
    Recursion t(r2, p, a2, scratch2);
    for (;;) {
        const bool first = s.due();
        const bool second = t.due();
        if (first && second)
            stepBoth(s, t);
        else if (first)
            step(s);
        else if (second)
            step(t);
        else
            break;
    }
    ok1 = s.ok;
    ok2 = t.ok;
}

} // namespace ktr
