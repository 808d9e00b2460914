#pragma once
// A replacement of the global allocation functions, for the tests that must
// see every allocation (linked into their executable only). It can be told
// to fail, for the out-of-memory tests, and it counts, for the tests that
// prove a path allocates nothing.
//
//   setAllocationsFail (fail)     every allocation throws std::bad_alloc (or
//                                 returns null for the nothrow forms)
//   startCountingAllocations ()   counts from now on, on every thread; the
//                                 calling thread's are also counted apart
//   stopCountingAllocations ()
//   countedAllocations ()         allocations counted, all threads
//   countedOnCountingThread ()    of those, on the thread that started
//   allocationCount ()            every allocation since the program began,
//                                 for checks that compare two readings

namespace ktr::test {

void setAllocationsFail(bool fail);
void startCountingAllocations();
void stopCountingAllocations();
long countedAllocations();
long countedOnCountingThread();
long allocationCount();

} // namespace ktr::test
