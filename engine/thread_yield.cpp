/*
 * Gives up the time slice through the platform's call, chosen at compile time.
 */
#include "engine/thread_yield.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <thread>
#endif

namespace ktr {

void yieldThread()
{
#ifdef _WIN32
    SwitchToThread();
#else
    std::this_thread::yield();
#endif
}

} // namespace ktr
