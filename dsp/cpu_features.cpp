#include "dsp/cpu_features.h"

#include <cstdlib>

namespace ktr {

bool cpuHasAvx()
{
#if defined(__x86_64__) || defined(_M_X64)
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx");
#else
    return false;
#endif
}

bool cpuHasAvx2()
{
#if defined(__x86_64__) || defined(_M_X64)
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}

bool cpuHasFma()
{
#if defined(__x86_64__) || defined(_M_X64)
    __builtin_cpu_init();
    return __builtin_cpu_supports("fma");
#else
    return false;
#endif
}

bool cpuHasAvx512()
{
#if defined(__x86_64__) || defined(_M_X64)
    // The runtime's feature bits for AVX-512 are set only where the system
    // also saves the 512-bit and mask registers.
    // KTR_DISABLE_AVX512=1 keeps to the 256-bit forms, so that the tests can
    // check both forms' bits on one machine.
    const char* disable = std::getenv("KTR_DISABLE_AVX512");
    if (disable != nullptr && disable[0] == '1')
        return false;
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
           __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl");
#else
    return false;
#endif
}

} // namespace ktr
