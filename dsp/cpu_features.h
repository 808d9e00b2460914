#pragma once
// What the processor offers beyond the x86-64 base, for the kernels that
// pick a faster form at run time (the same bits either way).
//
//   cpuHasAvx ()   true when 256-bit AVX instructions may run

namespace ktr {

bool cpuHasAvx();

} // namespace ktr
