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
    // A failed query returns all bits set, which would pass the directory test, so it is ruled out
    // first.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::uint32_t rangeForWidth(std::uint32_t width)
{
    // Ten to the tenth no longer fits 32 bits, so wider counters get the range of nine digits;
    // width 3 gives 1000, width 0 gives 1.
    if (width > 9)
        return 1000000000u;
    std::uint32_t range = 1;
    for (std::uint32_t i = 0; i < width; ++i)
        range *= 10;
    return range;
}

} // namespace

LogFile::LogFile(std::uint32_t maxFileSize, std::uint32_t maxFileCount)
    : MessageTarget(Debug), m_maxFileSize(maxFileSize), m_maxFileCount(maxFileCount)
{
    m_msgEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    if (!m_msgEvent)
        throw LogMessage(Fatal, "LogFile: Cannot create MsgEvent.");
    m_stopEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (!m_stopEvent) {
        // A constructor that throws gets no destructor call, so the first event is closed here.
        CloseHandle(m_msgEvent);
        throw LogMessage(Fatal, "LogFile: Cannot create StopEvent.");
    }
    InitializeCriticalSection(&m_queueLock);
}

LogFile::~LogFile()
{
    // Without a writer nobody would empty the queue: waiting would only delay the exit.
    if (m_thread)
        waitUntilWritten(20, 100);
    m_running = false;
    SetEvent(m_stopEvent);
    if (m_thread) {
        WaitForSingleObject(m_thread, INFINITE);
        CloseHandle(m_thread);
    }
    // Out of the table before the queue goes: a late message finds no target.
    leaveTargetTable();
    CloseHandle(m_msgEvent);
    CloseHandle(m_stopEvent);
    for (char*& line : m_queue) {
        std::free(line);
        line = nullptr;
    }
    closeFile();
    DeleteCriticalSection(&m_queueLock);
}

DWORD LogFile::executableFileName(char* buffer, DWORD size)
{
    DWORD length = GetModuleFileNameA(nullptr, buffer, size);
    return length < size ? length : 0;
}

void LogFile::open(const char* directoryName, const char* base, const char* ext, std::uint32_t width)
{
    m_reportedProblems = 0;

    std::string rest = directoryName ? directoryName : "";
    while (!rest.empty() && std::strchr(" \t\n\r\\/", rest.back()))
        rest.pop_back();
    if (!rest.empty() && isDirectory(rest.c_str())) {
        m_directory = rest + "/";
    } else {
        char temp[MAX_PATH + 1] = {};
        DWORD length = GetTempPathA(sizeof temp, temp);
        // GetTempPathA returns the needed size when the buffer is too small, hence the upper
        // check; the current directory is the last resort.
        m_directory = length && length < sizeof temp ? temp : ".\\";
    }

    m_counterWidth = width;
    m_counterRange = rangeForWidth(width);
    m_baseName = base ? base : "";
    m_extension = ext ? ext : "";
    m_currentPath.assign(m_directory.size() + m_baseName.size() + m_extension.size() + width + 2, '\0');

    // Needs the names and m_counterRange set above.
    m_fileCounter = findFileToContinue();
    m_running = true;

    if (!m_thread) {
        unsigned id = 0;
        m_thread = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, &LogFile::writerThread, this, 0, &id));
        m_writerThreadId = id;
        if (!m_thread)
            throw LogMessage(Fatal, "LogFile: Cannot create logger thread.");
    }
    queueHeader();
}

void LogFile::write(int lineLevel, const char* text)
{
    if (lineLevel > level || !text)
        return;
    queueLine(text);
    // The line is queued before the flag is tested, and the writer clears the flag before it
    // drains, so a line that finds it set is still taken by that drain. Before open() lines only
    // collect in the queue.
    if (m_running && !m_wakePending.exchange(true))
        SetEvent(m_msgEvent);
}

void LogFile::queueLine(const char* line)
{
    logfile::QueueLockGuard lock(m_queueLock);
    if (m_queueState == QueueFull)
        return;
    const std::uint32_t next = (m_tail + 1) % QueueSize;
    // The last free slot takes the marker instead of the line: 4999 lines fit, then the marker,
    // and later lines are dropped until the writer removes one. Head and tail are then equal, as
    // in an empty queue, so only m_queueState tells the two apart.
    if (next == m_head) {
        m_queue[m_tail] = copyOf(FullMarker);
        m_queueState = QueueFull;
    } else {
        m_queue[m_tail] = copyOf(line);
        m_queueState = QueueHoldsLines;
    }
    m_tail = next;
}

void LogFile::waitUntilWritten(std::uint32_t tries, std::uint32_t intervalMs)
{
    // With 20 and 100 this makes up to 21 rounds, about 2.1 seconds.
    for (std::uint32_t i = 0; i <= tries; ++i) {
        // The writer takes a line out of the queue before writing it, so an empty queue alone does
        // not mean the last line is in the file.
        if (m_queueState == QueueEmpty && !m_draining)
            return;
        SetEvent(m_msgEvent);
        Sleep(intervalMs);
    }
}
