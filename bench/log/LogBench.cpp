// Figures of the feeder's log: the caller's cost of one built and sent
// message with the log file registered, and the lines per second that the
// writer thread puts into the file.

#include "feeder/log/LogFile.h"
#include "feeder/log/LogMessage.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

double nanosecondsPerTick()
{
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return 1e9 / static_cast<double>(frequency.QuadPart);
}

std::int64_t now()
{
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    return counter.QuadPart;
}

double median(std::vector<std::int64_t>& samples)
{
    std::sort(samples.begin(), samples.end());
    return static_cast<double>(samples[samples.size() / 2]);
}

std::string makeFolder()
{
    char temp[MAX_PATH + 1];
    GetTempPathA(sizeof temp, temp);
    std::string folder = std::string(temp) + "velt-log-bench-" + std::to_string(GetCurrentProcessId());
    CreateDirectoryA(folder.c_str(), nullptr);
    return folder;
}

void removeFolder(const std::string& folder)
{
    WIN32_FIND_DATAA entry;
    HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &entry);
    if (search != INVALID_HANDLE_VALUE) {
        do
            DeleteFileA((folder + "\\" + entry.cFileName).c_str());
        while (FindNextFileA(search, &entry));
        FindClose(search);
    }
    RemoveDirectoryA(folder.c_str());
}

} // namespace

int main()
{
    const double nsPerTick = nanosecondsPerTick();
    const std::string folder = makeFolder();
    LogFile& log = *new LogFile(2000000, 10); // left alive: the process ends right after
    log.open(folder.c_str(), "Dromel", "log", 2);
    registerTarget(&log);
    logOptions = FlattenLines;

    // Caller's cost: batches well below the queue size, drained in between, so
    // that no message meets a full queue.
    const int batches = 40, perBatch = 2000;
    std::vector<std::int64_t> costs, clock;
    costs.reserve(batches * perBatch);
    for (int b = 0; b < batches; ++b) {
        for (int i = 0; i < perBatch; ++i) {
            const std::int64_t start = now();
            LogMessage(Info, "Channel %d: frame %d delivered to block %s.", i % 8 + 1, b * perBatch + i,
                       "Global\\SharedVideo")
                .send();
            costs.push_back(now() - start);
            const std::int64_t empty = now();
            clock.push_back(now() - empty);
        }
        log.waitUntilWritten(100000, 1);
    }
    const double messageNs = (median(costs) - median(clock)) * nsPerTick;

    // Writer throughput: bursts of 4000 lines, each written out before the next.
    const int bursts = 50, perBurst = 4000;
    const std::int64_t start = now();
    for (int b = 0; b < bursts; ++b) {
        for (int i = 0; i < perBurst; ++i)
            LogMessage(Info, "Channel %d: frame %d delivered to block %s.", i % 8 + 1, b * perBurst + i,
                       "Global\\SharedVideo")
                .send();
        log.waitUntilWritten(100000, 1);
    }
    const double seconds = static_cast<double>(now() - start) * nsPerTick / 1e9;
    const double linesPerSecond = bursts * perBurst / seconds;

    std::printf("log message, built and sent to the file target: median %.0f ns per call (timer %.0f ns removed)\n",
                messageNs, median(clock) * nsPerTick);
    std::printf("log writer thread: %.0f lines per second into the file (%d lines of ~75 bytes)\n", linesPerSecond,
                bursts * perBurst);
    removeFolder(folder);
    return 0;
}
