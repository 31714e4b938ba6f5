#pragma once
// The log file target: write() queues a copy of the line; a writer thread of
// its own appends queued lines to numbered, size-limited files.

#include "feeder/log/MessageTarget.h"

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <string>

class LogMessage;

class LogFile : public MessageTarget
{
public:
    static constexpr std::uint32_t QueueSize = 5000;
    static constexpr char FullMarker[] = "--- *** Log file buffer is full. *** ---\r\n";

    // Creates the two events (throws a Fatal LogMessage when it cannot); starts
    // no thread and opens no file.
    LogFile(std::uint32_t maxFileSize, std::uint32_t maxFileCount);
    ~LogFile() override;
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    // Prepares the names, picks the file to continue, starts the writer thread
    // once and queues a header block. Throws a Fatal LogMessage when the
    // thread cannot be started.
    void open(const char* directory, const char* baseName, const char* extension, std::uint32_t counterWidth);

    void write(int level, const char* text) override;

    // Polls until the queue is empty and the writer idle, at most tries + 1
    // times intervalMs.
    void waitUntilWritten(std::uint32_t tries, std::uint32_t intervalMs);

    // True on the writer thread itself: waiting for the writer there would
    // only wait for ourselves.
    bool onWriterThread() const { return m_writerThreadId != 0 && m_writerThreadId == GetCurrentThreadId(); }

    // For a crash of the writer thread: leaves the failure marker beside the
    // log files, holding the lines still queued (the crash report among them).
    void recordWriterCrash();

    // The directory in use (ends with a separator) and the current file's number.
    const std::string& directoryInUse() const { return m_directory; }
    std::uint32_t currentFileNumber() const { return m_fileCounter; }

protected:
    // The executable whose build the header identifies; 0 when unavailable.
    virtual DWORD executableFileName(char* buffer, DWORD size);

private:
    enum QueueState : std::int32_t
    {
        QueueFull = 0,
        QueueEmpty = 1,
        QueueHoldsLines = 2
    };
    enum ReportedProblem : std::uint32_t
    {
        ReportedOpenFailure = 1,
        ReportedDiskSpace = 2
    };

    static unsigned __stdcall writerThread(void* self);
    int writerLoop();
    void queueLine(const char* line);
    void drainQueue();
    bool openCurrentFile();
    void advanceToNextFile();
    void closeFile();
    bool printFileName(std::uint32_t number, char* out) const;
    std::uint32_t findFileToContinue() const;
    void queueHeader();
    void reportWriterFailure(const LogMessage* thrown);
    HANDLE createFailureMarker() const;
    void markWriterFailure();

    volatile std::int32_t m_queueState = QueueEmpty;
    char* m_queue[QueueSize] = {};
    std::string m_currentPath;
    std::string m_directory;
    std::string m_baseName;
    std::string m_extension;
    std::uint32_t m_fileCounter = 0;
    std::uint32_t m_head = 0;
    std::uint32_t m_tail = 0;
    std::uint32_t m_counterWidth = 0;
    std::uint32_t m_maxFileSize;
    std::uint32_t m_maxFileCount;
    std::uint32_t m_counterRange = 1;
    std::uint32_t m_reportedProblems = 0;
    HANDLE m_stopEvent = nullptr;
    HANDLE m_msgEvent = nullptr;
    HANDLE m_thread = nullptr;
    std::atomic<DWORD> m_writerThreadId{0};
    volatile bool m_draining = false;
    CRITICAL_SECTION m_queueLock;
    volatile bool m_running = false;
    // Set by the first line after the writer woke: later lines need not
    // signal again (a signal costs a system call), the same drain takes them.
    std::atomic<bool> m_wakePending{false};
    HANDLE m_file = INVALID_HANDLE_VALUE;
    bool m_announceOpen = true;
};

// The feeder's one log file: 2000000 bytes a file, 10 files kept.
LogFile& feederLogFile();
