#pragma once
// What the processor offers beyond the x86-64 base, for the kernels that
// pick a faster form at run time (the same bits either way).
//
//   cpuHasAvx ()    true when 256-bit AVX instructions may run
//   cpuHasAvx2 ()   true when AVX2 (256-bit integer lanes) may run as well

namespace ktr {

bool cpuHasAvx();

bool cpuHasAvx2();

} // namespace ktr
