// The writer thread: wakes for queued lines, drains them into the current
// file, and marks its own failure.

#include "feeder/log/LogFile.h"

#include "feeder/log/LogFileInternal.h"
#include "feeder/log/LogMessage.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

using logfile::MaxNameLength;

unsigned __stdcall LogFile::writerThread(void* self)
{
    if (!self)
        return static_cast<unsigned>(-3);
    return static_cast<unsigned>(static_cast<LogFile*>(self)->writerLoop());
}

int LogFile::writerLoop()
{
    try {
        HANDLE events[] = {m_stopEvent, m_msgEvent};
        for (;;) {
            DWORD woken = WaitForMultipleObjects(2, events, FALSE, INFINITE);
            if (woken == WAIT_OBJECT_0)
                break;
            if (woken == WAIT_OBJECT_0 + 1 && m_running) {
                m_wakePending = false;
                drainQueue();
                closeFile();
            }
        }
        m_running = false;
        return 0;
    } catch (const LogMessage& message) {
        m_running = false;
        m_draining = false;
        reportWriterFailure(&message);
    } catch (...) {
        m_running = false;
        m_draining = false;
        reportWriterFailure(nullptr);
    }
    markWriterFailure();
    return -2;
}

void LogFile::reportWriterFailure(const LogMessage* thrown)
{
    // The report goes through the targets again; one that throws once more
    // must not take the process down with this thread.
    try {
        if (thrown)
            thrown->send();
        else
            LogMessage(Severe, "LogFile: Unexpected crash in log thread.").send();
    } catch (...) {
    }
}

HANDLE LogFile::createFailureMarker() const
{
    char name[MaxNameLength + 1];
    int length = std::snprintf(name, sizeof name, "%sLogFile thread failed.err", m_directory.c_str());
    if (length < 0 || static_cast<std::size_t>(length) > MaxNameLength)
        return INVALID_HANDLE_VALUE;
    return CreateFileA(name, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

void LogFile::markWriterFailure()
{
    HANDLE marker = createFailureMarker();
    if (marker != INVALID_HANDLE_VALUE)
        CloseHandle(marker);
}

// Runs in the crash filter on the dead writer: nothing here may wait for it.
// The queue lock is recursive, so a crash inside the drain still gets in.
void LogFile::recordWriterCrash()
{
    m_running = false;
    HANDLE marker = createFailureMarker();
    if (marker == INVALID_HANDLE_VALUE)
        return;
    {
        logfile::QueueLockGuard lock(m_queueLock);
        if (m_queueState != QueueEmpty) {
            std::uint32_t at = m_head;
            do {
                if (const char* line = m_queue[at]) {
                    DWORD written = 0;
                    WriteFile(marker, line, static_cast<DWORD>(std::strlen(line)), &written, nullptr);
                }
                at = (at + 1) % QueueSize;
            } while (at != m_tail);
        }
    }
    CloseHandle(marker);
}

void LogFile::drainQueue()
{
    m_draining = true;
    for (;;) {
        char* line = nullptr;
        {
            logfile::QueueLockGuard lock(m_queueLock);
            if (m_queueState != QueueEmpty) {
                line = m_queue[m_head];
                m_queue[m_head] = nullptr;
                m_head = (m_head + 1) % QueueSize;
                m_queueState = m_head == m_tail ? QueueEmpty : QueueHoldsLines;
            }
        }
        if (!line)
            break;
        if (m_file == INVALID_HANDLE_VALUE && !openCurrentFile()) {
            std::free(line);
            break;
        }
        LARGE_INTEGER end{};
        LARGE_INTEGER position{};
        if (!SetFilePointerEx(m_file, end, &position, FILE_END)) {
            std::free(line);
            break;
        }
        DWORD length = static_cast<DWORD>(std::strlen(line));
        DWORD written = 0;
        bool ok = WriteFile(m_file, line, length, &written, nullptr) && written == length;
        if (ok && static_cast<std::uint64_t>(position.QuadPart) + written >= m_maxFileSize) {
            // Closed first: the file to delete may be this one (a single file).
            closeFile();
            advanceToNextFile();
        }
        std::free(line);
        if (!ok)
            break;
    }
    m_draining = false;
}
