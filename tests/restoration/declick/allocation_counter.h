// Counts the calls of the global operator new while a counter is alive, so a
// test can show that real-time code allocates nothing (linked into this test
// executable only; the over-aligned forms are not replaced, nothing here
// uses them).
#pragma once

#include <cstdint>

namespace ktr::test {

class AllocationCounter {
public:
    AllocationCounter();
    ~AllocationCounter();
    AllocationCounter(const AllocationCounter&) = delete;
    AllocationCounter& operator=(const AllocationCounter&) = delete;

    std::int64_t count() const;
};

} // namespace ktr::test
