#pragma once
// RepeatCache: a per-bin function value F::compute(x, r), recomputed only
// when the bin's argument x or the shared parameter r changed since the
// bin's last call. The result is the same number either way; it saves the
// transcendental call for the many bins whose value repeats from frame to
// frame. A NaN argument is never taken as a repeat; +0 and -0 count as one
// argument, so F must give them the same value.
//
//   resize (bins)   sizes the cache (allocates) and forgets every entry
//   value (i, x, r) F::compute (x, r) for bin i

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

namespace ktr {

template <typename F, typename Argument>
class RepeatCache {
public:
    void resize(std::int32_t bins)
    {
        arguments.assign(static_cast<std::size_t>(bins), std::numeric_limits<Argument>::quiet_NaN());
        results.assign(static_cast<std::size_t>(bins), 0.0);
        lastParameter = std::numeric_limits<double>::quiet_NaN();
    }

    double value(std::int32_t i, Argument x, double r)
    {
        if (!(r == lastParameter)) {
            std::fill(arguments.begin(), arguments.end(), std::numeric_limits<Argument>::quiet_NaN());
            lastParameter = r;
        }
        if (!(arguments[i] == x)) {
            arguments[i] = x;
            results[i] = F::compute(x, r);
        }
        return results[i];
    }

private:
    std::vector<Argument> arguments;
    std::vector<double> results;
    double lastParameter = std::numeric_limits<double>::quiet_NaN();
};

} // namespace ktr
