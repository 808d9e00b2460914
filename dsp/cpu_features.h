#pragma once
// What the processor offers beyond the x86-64 base, for the kernels that
// pick a faster form at run time (the same bits either way).
//
//   cpuHasAvx ()    true when 256-bit AVX instructions may run
//   cpuHasAvx2 ()   true when AVX2 (256-bit integer lanes) may run as well
//   cpuHasFma ()    true when fused multiply-add may run (with AVX)
//   cpuHasAvx512 () true when 512-bit AVX-512 instructions (F, DQ, BW, VL)
//                   may run, the processor and the system saving their
//                   state, and the environment does not set
//                   KTR_DISABLE_AVX512=1 (which the tests use to check the
//                   256-bit forms too)
//
// KTR_TARGET_AVX512 is the target attribute of a function written for
// cpuHasAvx512(); it also lets the compiler vectorise plain loops 512 bits
// wide. As with 256-bit code, 64-bit Windows aligns the stack to 16 bytes
// only: keep every helper that handles a 512-bit value always inlined into
// the one kernel, so that no such value is spilled or passed in memory.

#if defined(__clang__)
#define KTR_TARGET_AVX512 target("avx2,avx512f,avx512dq,avx512bw,avx512vl"), min_vector_width(512)
#else
#define KTR_TARGET_AVX512 \
    target("avx2,avx512f,avx512dq,avx512bw,avx512vl,prefer-vector-width=512")
#endif

// g++ 12's 512-bit intrinsics start from a register left undefined on
// purpose, which it takes for a use before a value: a kernel that uses them
// plainly sits between KTR_AVX512_INTRINSICS_BEGIN and _END.
#if defined(__GNUC__) && !defined(__clang__)
#define KTR_AVX512_INTRINSICS_BEGIN \
    _Pragma("GCC diagnostic push") _Pragma("GCC diagnostic ignored \"-Wmaybe-uninitialized\"")
#define KTR_AVX512_INTRINSICS_END _Pragma("GCC diagnostic pop")
#else
#define KTR_AVX512_INTRINSICS_BEGIN
#define KTR_AVX512_INTRINSICS_END
#endif

namespace ktr {

bool cpuHasAvx();

bool cpuHasAvx2();

bool cpuHasFma();

bool cpuHasAvx512();

} // namespace ktr
