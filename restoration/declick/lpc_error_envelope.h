#pragma once
// lpcErrorEnvelope: the linear-prediction error envelope of a signal, one
// model per window.
//
//   lpcErrorEnvelope (source, a, n, c, p, out, work)
//       fits an order-p predictor to the Hann-windowed span of up to 2c
//       samples that ends at a + n (it starts c / 2 before a, not before 0)
//       and writes out[k] = sqrt(|f g|) for k = 0 .. n - 1, f and g the
//       forward and backward prediction errors at a + k. Their geometric
//       mean has no tail: the forward error alone rings for p samples after
//       a click, the backward error p samples before it. Silence (zero
//       autocorrelation) gives the identity filter, so the error is the
//       signal itself; a failed model gives the identity filter as well.
//
// SampleSource reads data[x & mask] and 0.0 at negative positions, so a ring
// (mask = length - 1) and a linear buffer (mask = -1) read alike. The work
// vectors are reserved by the caller's set-up (reserve, prepareWindow) and
// reused; windows of a prepared length and spans within the reserved room
// allocate nothing.

#include <cstdint>
#include <vector>

namespace ktr {

struct SampleSource {
    const double* data = nullptr;
    std::int64_t mask = -1;
    double at(std::int64_t x) const { return x < 0 ? 0.0 : data[x & mask]; }
};

struct LpcEnvelopeWorkspace {
    static constexpr std::int32_t kPreparedWindowCount = 12;
    struct PreparedWindow {
        std::int32_t length = 0;
        std::vector<double> values;
    };
    // Hann windows of the lengths the caller will use, computed at set-up so
    // that the worker thread never fills its own window cache.
    PreparedWindow prepared[kPreparedWindowCount];
    std::int32_t preparedCount = 0;
    std::vector<double> window;
    std::vector<double> windowed;
    std::vector<double> autocorrelation;
    std::vector<double> coefficients;
    std::vector<double> errorFilter;
    std::vector<double> solverScratch;
    std::vector<double> span;
    std::vector<double> forward;
    std::vector<double> backward;

    // Room for spans of up to l samples and order p.
    void reserve(std::int32_t l, std::int32_t p);
    void clearWindows() { preparedCount = 0; }
    // Adds the length-l window unless it is there or the table is full.
    void prepareWindow(std::int32_t l);
    // The length-l window: a prepared one, else computed into `window`.
    const double* hann(std::int32_t l);
};

void lpcErrorEnvelope(const SampleSource& source, std::int64_t a, std::int32_t n, std::int32_t c,
                      std::int32_t p, double* out, LpcEnvelopeWorkspace& work);

} // namespace ktr
