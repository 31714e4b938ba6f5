// Waiting a number of microseconds, ended early by an event, on a timer
// finer than the system tick: a plain timed wait on Windows lasts a whole
// tick (about 15.6 ms), longer than a frame at 60 frames/s. Where the
// high-resolution timer is not supported (before Windows 10 1803) a plain
// waitable timer is used instead, with the tick's granularity.
#pragma once

#include <windows.h>

#include "shared/BlockHandles.h"

#include <cstdint>

namespace blockreader {

class PreciseWait
{
public:
    PreciseWait();
    PreciseWait(const PreciseWait&) = delete;
    PreciseWait& operator=(const PreciseWait&) = delete;

    bool HighResolution() const { return m_highResolution; }

    // Waits `us` microseconds unless `interrupt` (may be null) is set first;
    // false when it was. One thread at a time.
    bool Wait(HANDLE interrupt, uint64_t us);

private:
    sharedvideo::ScopedHandle m_timer;
    bool m_highResolution = false;
};

} // namespace blockreader
