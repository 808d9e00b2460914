#pragma once
// yieldThread: gives the rest of the calling thread's time slice to any other
// ready thread and returns at once when there is none.
//
// The audio thread calls it while a late worker catches up, before it falls
// back to short sleeps. SwitchToThread on Windows, std::this_thread::yield
// elsewhere.

namespace ktr {

void yieldThread();

} // namespace ktr
