// The clock every process of the machine shares: the performance counter,
// in microseconds. 64 bits never wrap in practice; the frame record keeps
// its low 32 bits.
#pragma once

#include <windows.h>

#include <cstdint>

namespace sharedvideo {

inline uint64_t ClockMicroseconds()
{
    static const int64_t frequency = [] {
        LARGE_INTEGER f{};
        return QueryPerformanceFrequency(&f) && f.QuadPart > 0 ? f.QuadPart : int64_t{0};
    }();
    LARGE_INTEGER now{};
    if (frequency == 0 || !QueryPerformanceCounter(&now))
        return GetTickCount64() * 1000;
    // Split the division so that counter × 10^6 cannot overflow after a long uptime.
    const int64_t seconds = now.QuadPart / frequency;
    const int64_t rest = now.QuadPart % frequency;
    return static_cast<uint64_t>(seconds * 1000000 + rest * 1000000 / frequency);
}

} // namespace sharedvideo
