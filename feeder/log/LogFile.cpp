// The log file target: construction, opening, the queue and the wait.

#include "feeder/log/LogFile.h"

#include "feeder/log/LogFileInternal.h"
#include "feeder/log/LogMessage.h"

#include <process.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

char* copyOf(const char* text)
{
    std::size_t size = std::strlen(text) + 1;
    char* copy = static_cast<char*>(std::malloc(size));
    if (copy)
        std::memcpy(copy, text, size);
    return copy;
}

bool isDirectory(const char* path)
{
    DWORD attributes = GetFileAttributesA(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::uint32_t rangeForWidth(std::uint32_t width)
{
    if (width > 9)
        return 1000000000u;
    std::uint32_t range = 1;
    for (std::uint32_t i = 0; i < width; ++i)
        range *= 10;
    return range;
}

} // namespace

LogFile::LogFile(std::uint32_t maxFileSize, std::uint32_t maxFileCount)
    : MessageTarget(Debug), maxFileSize(maxFileSize), maxFileCount(maxFileCount)
{
    msgEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    if (!msgEvent)
        throw LogMessage(Fatal, "LogFile: Cannot create MsgEvent.");
    stopEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (!stopEvent) {
        CloseHandle(msgEvent);
        throw LogMessage(Fatal, "LogFile: Cannot create StopEvent.");
    }
    InitializeCriticalSection(&queueLock);
}

LogFile::~LogFile()
{
    // Without a writer nobody would empty the queue: waiting would only delay the exit.
    if (thread)
        waitUntilWritten(20, 100);
    running = false;
    SetEvent(stopEvent);
    if (thread) {
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
    }
    // Out of the table before the queue goes: a late message finds no target.
    leaveTargetTable();
    CloseHandle(msgEvent);
    CloseHandle(stopEvent);
    for (char*& line : queue) {
        std::free(line);
        line = nullptr;
    }
    closeFile();
    DeleteCriticalSection(&queueLock);
}

DWORD LogFile::executableFileName(char* buffer, DWORD size)
{
    DWORD length = GetModuleFileNameA(nullptr, buffer, size);
    return length < size ? length : 0;
}

void LogFile::open(const char* directoryName, const char* base, const char* ext, std::uint32_t width)
{
    reportedProblems = 0;

    std::string rest = directoryName ? directoryName : "";
    while (!rest.empty() && std::strchr(" \t\n\r\\/", rest.back()))
        rest.pop_back();
    if (!rest.empty() && isDirectory(rest.c_str())) {
        directory = rest + "/";
    } else {
        char temp[MAX_PATH + 1] = {};
        DWORD length = GetTempPathA(sizeof temp, temp);
        directory = length && length < sizeof temp ? temp : ".\\";
    }

    counterWidth = width;
    counterRange = rangeForWidth(width);
    baseName = base ? base : "";
    extension = ext ? ext : "";
    currentPath.assign(directory.size() + baseName.size() + extension.size() + width + 2, '\0');

    fileCounter = findFileToContinue();
    running = true;

    if (!thread) {
        unsigned id = 0;
        thread = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, &LogFile::writerThread, this, 0, &id));
        writerThreadId = id;
        if (!thread)
            throw LogMessage(Fatal, "LogFile: Cannot create logger thread.");
    }
    queueHeader();
}

void LogFile::write(int lineLevel, const char* text)
{
    if (lineLevel > level || !text)
        return;
    queueLine(text);
    if (running && !wakePending.exchange(true))
        SetEvent(msgEvent);
}

void LogFile::queueLine(const char* line)
{
    logfile::QueueLockGuard lock(queueLock);
    if (queueState == QueueFull)
        return;
    const std::uint32_t next = (tail + 1) % QueueSize;
    if (next == head) {
        queue[tail] = copyOf(FullMarker);
        queueState = QueueFull;
    } else {
        queue[tail] = copyOf(line);
        queueState = QueueHoldsLines;
    }
    tail = next;
}

void LogFile::waitUntilWritten(std::uint32_t tries, std::uint32_t intervalMs)
{
    for (std::uint32_t i = 0; i <= tries; ++i) {
        if (queueState == QueueEmpty && !draining)
            return;
        SetEvent(msgEvent);
        Sleep(intervalMs);
    }
}
