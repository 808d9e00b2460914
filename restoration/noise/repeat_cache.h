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
//   values (x, r, out, count)
//                   out[i] := value (i, x[i], r) for i < count, the parameter
//                   compared once (out may be x)
//
// An F with computeRow (x, count, r, out), out[k] := compute (x[k], r) for
// k < count, takes the changed bins of values () in one call, gathered into
// a row and back.

#include "restoration/noise/changed_bins.h"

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
        changedRow.assign(static_cast<std::size_t>(bins) + 3, 0);
        if constexpr (kComputesRows) {
            changedArguments.assign(static_cast<std::size_t>(bins), Argument{});
            changedResults.assign(static_cast<std::size_t>(bins), 0.0);
        }
        lastParameter = std::numeric_limits<double>::quiet_NaN();
    }

    double value(std::int32_t i, Argument x, double r)
    {
        useParameter(r);
        return cached(i, x, r);
    }

    void values(const Argument* x, double r, double* out, std::int32_t count)
    {
        useParameter(r);
        // The changed bins found without a branch per bin, recomputed, then
        // the whole row copied out (after every x was read: out may be x).
        std::int32_t* changed = changedRow.data();
        const std::int32_t n = changedBins(arguments.data(), x, count, changed);
        if constexpr (kComputesRows) {
            Argument* in = changedArguments.data();
            double* computed = changedResults.data();
            for (std::int32_t k = 0; k < n; ++k) {
                in[k] = x[changed[k]];
                arguments[changed[k]] = in[k];
            }
            F::computeRow(in, n, r, computed);
            for (std::int32_t k = 0; k < n; ++k)
                results[changed[k]] = computed[k];
        } else {
            for (std::int32_t k = 0; k < n; ++k)
                refresh(changed[k], x[changed[k]], r);
        }
        std::copy(results.data(), results.data() + count, out);
    }

private:
    static constexpr bool kComputesRows =
        requires(const Argument* x, double* out) { F::computeRow(x, std::int32_t{0}, 0.0, out); };

    void useParameter(double r)
    {
        if (!(r == lastParameter)) {
            std::fill(arguments.begin(), arguments.end(), std::numeric_limits<Argument>::quiet_NaN());
            lastParameter = r;
        }
    }

    double cached(std::int32_t i, Argument x, double r)
    {
        if (!(arguments[i] == x))
            refresh(i, x, r);
        return results[i];
    }

    void refresh(std::int32_t i, Argument x, double r)
    {
        arguments[i] = x;
        results[i] = F::compute(x, r);
    }

    std::vector<Argument> arguments;
    std::vector<double> results;
    std::vector<std::int32_t> changedRow;
    // The changed bins' arguments and results of values (), for computeRow.
    std::vector<Argument> changedArguments;
    std::vector<double> changedResults;
    double lastParameter = std::numeric_limits<double>::quiet_NaN();
};

} // namespace ktr
