#include "dsp/levinson_durbin.h"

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
    for (std::int32_t j = 0; j < i; ++j) {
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
