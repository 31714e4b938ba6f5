#include "reader/PreciseWait.h"

#include <algorithm>

// Not yet in every SDK's headers.
#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace blockreader {

namespace {

bool Interrupted(HANDLE interrupt, DWORD ms)
{
    if (!interrupt) {
        Sleep(ms);
        return false;
    }
    return WaitForSingleObject(interrupt, ms) == WAIT_OBJECT_0;
}

// Whole milliseconds, rounded up: a short wait must never become no wait.
DWORD CeilMs(uint64_t us)
{
    return static_cast<DWORD>(std::min<uint64_t>((us + 999) / 1000, 0x7FFFFFFF));
}

} // namespace

PreciseWait::PreciseWait()
{
    m_timer.reset(CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS));
    m_highResolution = static_cast<bool>(m_timer);
    if (!m_timer)
        m_timer.reset(CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS));
}

bool PreciseWait::Wait(HANDLE interrupt, uint64_t us)
{
    if (us == 0)
        return !Interrupted(interrupt, 0);
    LARGE_INTEGER due;
    due.QuadPart = -static_cast<LONGLONG>(std::min<uint64_t>(us, 0x7FFFFFFFull * 1000) * 10); // relative, 100 ns
    if (!m_timer || !SetWaitableTimer(m_timer.get(), &due, 0, nullptr, nullptr, FALSE))
        return !Interrupted(interrupt, CeilMs(us));
    // The timer ends the wait; the time-out only guards against a signal
    // another thread took by mistake.
    const DWORD guardMs = CeilMs(us) + 20;
    if (!interrupt) {
        WaitForSingleObject(m_timer.get(), guardMs);
        return true;
    }
    const HANDLE handles[] = {interrupt, m_timer.get()};
    const DWORD result = WaitForMultipleObjects(2, handles, FALSE, guardMs);
    if (result == WAIT_OBJECT_0) {
        CancelWaitableTimer(m_timer.get());
        return false;
    }
    return true;
}

} // namespace blockreader
