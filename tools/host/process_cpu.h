#pragma once
// processCpuSeconds: user + system CPU time of the whole process (every
// thread) so far, for the host's speed figures.

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/resource.h>
#endif

namespace ktr::host {

inline double processCpuSeconds()
{
#ifdef _WIN32
    FILETIME created, ended, kernel, user;
    if (!GetProcessTimes(GetCurrentProcess(), &created, &ended, &kernel, &user))
        return 0.0;
    const auto ticks = [](const FILETIME& t) {
        return static_cast<double>((static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime);
    };
    return 1e-7 * (ticks(kernel) + ticks(user));
#else
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + 1e-6 * static_cast<double>(t.tv_usec);
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
#endif
}

} // namespace ktr::host
