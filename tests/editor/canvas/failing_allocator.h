// A replacement of the global operator new that can be told to fail, for the
// out-of-memory tests (linked into their executable only).
#pragma once

namespace ktr::test {

void setAllocationsFail(bool fail);

} // namespace ktr::test
