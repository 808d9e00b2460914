#pragma once
// Biquad: one second-order section in transposed direct form II.
//
//   Biquad filter;                    the identity (b0 = 1, all else 0)
//   filter.designHighpass (f, sr, q)  cookbook high-pass at f Hz
//   filter.designLowpass (f, sr, q)   cookbook low-pass at f Hz
//   y = filter.process (x)            one sample
//   filter.reset ()                   clears the state
//
// A design sets the five coefficients (already divided by a0) and leaves the
// state z1, z2 as it is, so a running filter can be retuned without a jump
// in its memory. The stages use q = 0.7071067811865476 (Butterworth).

namespace ktr {

struct Biquad {
    double b0 = 1.0;
    double b1 = 0.0;
    double b2 = 0.0;
    double a1 = 0.0;
    double a2 = 0.0;
    double z1 = 0.0;
    double z2 = 0.0;

    void designHighpass(double frequencyHz, double sampleRate, double q);
    void designLowpass(double frequencyHz, double sampleRate, double q);

    double process(double x)
    {
        const double y = b0 * x + z1;
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return y;
    }

    void reset()
    {
        z1 = 0.0;
        z2 = 0.0;
    }
};

} // namespace ktr
