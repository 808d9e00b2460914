#pragma once
// runWide (pass): calls pass(), a per-bin loop that the compiler vectorises,
// compiled once for the x86-64 base, once for AVX (four doubles or eight
// floats per instruction) and once for AVX-512 (eight doubles or sixteen
// floats), the widest form the processor has chosen once at run time. No
// form fuses a multiply and an add or reassociates (the build keeps to IEEE
// operations as written), so all give the same bits.
//
// pass is a lambda marked always_inline that copies what it reads into
// locals before its loop (stores through its pointers could otherwise alias
// the captures and keep the loop from vectorising), and calls nothing.

#include "dsp/cpu_features.h"

namespace ktr {

#if defined(__x86_64__) || defined(_M_X64)
template <typename Pass>
__attribute__((target("avx"))) void runPassAvx(const Pass& pass)
{
    pass();
}

template <typename Pass>
__attribute__((KTR_TARGET_AVX512)) void runPassAvx512(const Pass& pass)
{
    pass();
}
#endif

template <typename Pass>
void runWide(const Pass& pass)
{
#if defined(__x86_64__) || defined(_M_X64)
    static const bool useAvx512 = cpuHasAvx512();
    if (useAvx512) {
        runPassAvx512(pass);
        return;
    }
    static const bool useAvx = cpuHasAvx();
    if (useAvx) {
        runPassAvx(pass);
        return;
    }
#endif
    pass();
}

} // namespace ktr
