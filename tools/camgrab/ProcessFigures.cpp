#include "tools/camgrab/ProcessFigures.h"

#include <windows.h>
#include <psapi.h>
#include <tlhelp32.h>

#include <cstdint>
#include <cstdio>

namespace {

// Wine's GetProcessHandleCount answers 0: count the open handle values
// instead (Wine hands out the lowest free one, from 4 upwards in steps of
// 4). The system handle table would say it too, but querying it under load
// crashed Wine 8's server. Each look is a call to the server, which every
// process of the prefix shares: the count ends after a long run of closed
// values rather than looking at all 16,383.
unsigned long ProbeHandles()
{
    constexpr unsigned kClosedRunEnd = 1024;
    unsigned long count = 0;
    unsigned closedRun = 0;
    for (uintptr_t value = 4; value < 0x10000 && closedRun < kClosedRunEnd; value += 4) {
        DWORD flags;
        const bool open = GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags) != FALSE;
        count += open;
        closedRun = open ? 0 : closedRun + 1;
    }
    return count;
}

} // namespace

ProcessFigures MeasureProcess()
{
    ProcessFigures figures;
    if (!GetProcessHandleCount(GetCurrentProcess(), &figures.handles) || figures.handles == 0)
        figures.handles = ProbeHandles();

    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot != INVALID_HANDLE_VALUE) {
        THREADENTRY32 entry{sizeof entry};
        const DWORD self = GetCurrentProcessId();
        for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
            figures.threads += entry.th32OwnerProcessID == self;
        CloseHandle(snapshot);
    }

    PROCESS_MEMORY_COUNTERS_EX memory{};
    memory.cb = sizeof memory;
    if (GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&memory), sizeof memory)) {
        // Wine leaves PrivateUsage empty; the commit charge says the same there.
        figures.privateBytes = memory.PrivateUsage ? memory.PrivateUsage : memory.PagefileUsage;
        figures.workingSet = memory.WorkingSetSize;
    }
    return figures;
}

void PrintProcessFigures(double atSeconds)
{
    const ProcessFigures f = MeasureProcess();
    std::printf("figures: t=%.0f s handles=%lu threads=%lu private_kb=%llu working_set_kb=%llu\n", atSeconds, f.handles,
                f.threads, static_cast<unsigned long long>(f.privateBytes / 1024),
                static_cast<unsigned long long>(f.workingSet / 1024));
    std::fflush(stdout);
}
