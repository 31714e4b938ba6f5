/*
 * Uses the mere existence of a named mutex as the sign of a running feeder. Check before creating
 * the guard, or the process finds its own.
 */
#include "feeder/app/SingleInstance.h"

#include <windows.h>

namespace {

const char GlobalGuardName[] = "Global\\Orvane_Mutex";
const char LocalGuardName[] = "Orvane_Mutex";

} // namespace

bool anotherInstanceRuns()
{
    HANDLE existing = OpenMutexA(SYNCHRONIZE, FALSE, GlobalGuardName);
    if (!existing)
        existing = OpenMutexA(SYNCHRONIZE, FALSE, LocalGuardName);
    if (!existing)
        return false;
    // A handle kept open would keep the mutex alive after its creator exits.
    CloseHandle(existing);
    return true;
}

void holdInstanceGuard()
{
    // Deliberately never closed: the system drops the guard with the process.
    if (!CreateMutexA(nullptr, FALSE, GlobalGuardName))
        CreateMutexA(nullptr, FALSE, LocalGuardName);
}
