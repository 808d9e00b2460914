#pragma once
// BiquadPair: two independent biquad sections run in the two lanes of one
// SSE2 register (or one after the other where there is none).
//
//   BiquadPair pair (a, b);       a's coefficients in lane 0, b's in lane 1,
//                                 both from zero state
//   pair.process (x0, x1)         x0 through a, x1 through b, in place
//   pair.getState (z1, z2) / pair.setState (z1, z2)
//                                 the two sections' states, a's at [0]
//
// Each lane does exactly what Biquad::process does, in the same order and
// without fused operations, so the results are the same bits as two Biquads.

#include "dsp/biquad.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ktr {

#if defined(__SSE2__)
struct BiquadPair {
    BiquadPair(const Biquad& a, const Biquad& b)
        : b0(_mm_set_pd(b.b0, a.b0)), b1(_mm_set_pd(b.b1, a.b1)), b2(_mm_set_pd(b.b2, a.b2)),
          a1(_mm_set_pd(b.a1, a.a1)), a2(_mm_set_pd(b.a2, a.a2)), z1(_mm_setzero_pd()), z2(_mm_setzero_pd())
    {
    }

    __m128d process(__m128d x)
    {
        const __m128d y = _mm_add_pd(_mm_mul_pd(b0, x), z1);
        z1 = _mm_add_pd(_mm_sub_pd(_mm_mul_pd(b1, x), _mm_mul_pd(a1, y)), z2);
        z2 = _mm_sub_pd(_mm_mul_pd(b2, x), _mm_mul_pd(a2, y));
        return y;
    }

    void process(double& x0, double& x1)
    {
        double out[2];
        _mm_storeu_pd(out, process(_mm_set_pd(x1, x0)));
        x0 = out[0];
        x1 = out[1];
    }

    void getState(double z1Out[2], double z2Out[2]) const
    {
        _mm_storeu_pd(z1Out, z1);
        _mm_storeu_pd(z2Out, z2);
    }

    void setState(const double z1In[2], const double z2In[2])
    {
        z1 = _mm_loadu_pd(z1In);
        z2 = _mm_loadu_pd(z2In);
    }

    __m128d b0, b1, b2, a1, a2, z1, z2;
};
#else
struct BiquadPair {
    BiquadPair(const Biquad& a, const Biquad& b) : first(a), second(b)
    {
        first.reset();
        second.reset();
    }

    void process(double& x0, double& x1)
    {
        x0 = first.process(x0);
        x1 = second.process(x1);
    }

    void getState(double z1Out[2], double z2Out[2]) const
    {
        z1Out[0] = first.z1;
        z1Out[1] = second.z1;
        z2Out[0] = first.z2;
        z2Out[1] = second.z2;
    }

    void setState(const double z1In[2], const double z2In[2])
    {
        first.z1 = z1In[0];
        second.z1 = z1In[1];
        first.z2 = z2In[0];
        second.z2 = z2In[1];
    }

    Biquad first;
    Biquad second;
};
#endif

} // namespace ktr
