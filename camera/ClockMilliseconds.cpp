#include "camera/ClockMilliseconds.h"

#include <windows.h>

namespace tamsel {

namespace {

int64_t QueryFrequencyOnce()
{
    LARGE_INTEGER frequency;
    if (!QueryPerformanceFrequency(&frequency) || frequency.QuadPart <= 1)
        return 1;
    return frequency.QuadPart;
}

} // namespace

uint32_t ClockMilliseconds()
{
    static const int64_t frequency = QueryFrequencyOnce();
    LARGE_INTEGER counter;
    if (frequency <= 1 || !QueryPerformanceCounter(&counter))
        return GetTickCount();
    // Split the division so that counter × 1000 cannot overflow after a long uptime.
    const int64_t seconds = counter.QuadPart / frequency;
    const int64_t rest = counter.QuadPart % frequency;
    return static_cast<uint32_t>(seconds * 1000 + rest * 1000 / frequency);
}

} // namespace tamsel
