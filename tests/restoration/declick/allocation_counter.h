// A replacement of the global operator new that counts calls, for the checks
// that processing allocates nothing (linked into their executable only).
#pragma once

namespace ktr::test {

long allocationCount();

} // namespace ktr::test
