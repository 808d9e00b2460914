/*
 * Builds each tap as window times summed band sincs, then measures the response at one frequency
 * of the first band and divides it out.
 */
#include "dsp/bandpass_fir_design.h"

#include "dsp/bessel_i0.h"
#include "dsp/sinc.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ktr {

std::vector<double> designBandpassFir(std::int32_t taps, const std::vector<FirBand>& bands,
                                      double beta)
{
    if (taps <= 0)
        return {};
    std::vector<double> h(static_cast<std::size_t>(taps), 0.0);
    if (bands.empty())
        return h;

    const double centre = static_cast<double>(taps - 1) / 2.0;
    const double windowNorm = besselI0(beta);
    for (std::int32_t i = 0; i < taps; ++i) {
        const double t = static_cast<double>(i) - centre;
        double ideal = 0.0;
        for (const FirBand& band : bands)
            ideal += band.hi * sinc(band.hi * t) - band.lo * sinc(band.lo * t);
        double kaiser = 1.0;
        // A single tap would divide by taps - 1 = 0, so its window stays 1.
        if (taps >= 2) {
            const double f = 2.0 * static_cast<double>(i) / static_cast<double>(taps - 1) - 1.0;
            kaiser = besselI0(beta * std::sqrt(std::max(0.0, 1.0 - f * f))) / windowNorm;
        }
        h[static_cast<std::size_t>(i)] = kaiser * ideal;
    }

    const FirBand& first = bands.front();
    // Nyquist is pi radians per sample, so a first band from 0.2 to 0.4 is measured at 0.3 pi.
    double omega = (first.lo + first.hi) * std::numbers::pi / 2.0;
    if (first.lo == 0.0)
        omega = 0.0;
    else if (first.hi == 1.0)
        omega = std::numbers::pi;
    double gain = 0.0;
    // The taps are symmetric about centre, so the sine parts cancel and this cosine sum is the
    // whole response at omega.
    for (std::int32_t i = 0; i < taps; ++i)
        gain += h[static_cast<std::size_t>(i)] * std::cos((static_cast<double>(i) - centre) * omega);
    for (double& tap : h)
        tap /= gain;
    return h;
}

} // namespace ktr
