// The files of the log: names, the file to continue, opening with its
// reports, and rotation.

#include "feeder/log/LogFile.h"

#include "feeder/log/LogFileInternal.h"
#include "feeder/log/LogMessage.h"

#include <cstdio>
#include <cstring>

using logfile::MaxNameLength;

namespace logfile {

std::string systemErrorText(DWORD error)
{
    char* buffer = nullptr;
    // With ALLOCATE_BUFFER the system stores the address of its own buffer through the pointer, so
    // LocalFree must release it.
    DWORD length = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error,
        MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<char*>(&buffer), 0, nullptr);
    if (!length || !buffer)
        return {};
    std::string text(buffer, length);
    LocalFree(buffer);
    while (!text.empty() && std::strchr(" \t\r\n", text.back()))
        text.pop_back();
    return text;
}

} // namespace logfile

bool LogFile::printFileName(std::uint32_t number, char* out) const
{
    // Width 3 and number 7 with base "feed" and extension "log" give feed007.log; width 0 leaves
    // the number out, so there is a single file name.
    int length = m_counterWidth > 0
                     ? std::snprintf(out, MaxNameLength + 1, "%s%s%0*u.%s", m_directory.c_str(), m_baseName.c_str(),
                                     static_cast<int>(m_counterWidth), number, m_extension.c_str())
                     : std::snprintf(out, MaxNameLength + 1, "%s%s.%s", m_directory.c_str(), m_baseName.c_str(),
                                     m_extension.c_str());
    // A cut name would be another file: refuse it instead.
    return length >= 0 && static_cast<std::size_t>(length) <= MaxNameLength;
}

bool LogFile::openCurrentFile()
{
    closeFile();
    char name[MaxNameLength + 1];
    if (printFileName(m_fileCounter, name)) {
        m_currentPath = name;
        // OPEN_ALWAYS keeps the content of an existing file, which drainQueue() extends at its
        // end; other programs may read it meanwhile but not write.
        m_file = CreateFileA(name, GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    } else {
        m_currentPath = name;
        // Set after the string assignment, so that nothing in between replaces the code read by
        // GetLastError() below.
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
    }

    if (m_file != INVALID_HANDLE_VALUE) {
        ULARGE_INTEGER available{};
        if (GetDiskFreeSpaceExA(m_directory.c_str(), &available, nullptr, nullptr)) {
            // Low space only warns, once until enough space is seen again; the file is still used.
            if (available.QuadPart < m_maxFileSize) {
                if (!(m_reportedProblems & ReportedDiskSpace))
                    LogMessage(Warning, "LogFile: Not enough space in directory \"%s\".", m_directory.c_str()).send();
                m_reportedProblems |= ReportedDiskSpace;
            } else {
                m_reportedProblems &= ~static_cast<std::uint32_t>(ReportedDiskSpace);
            }
        }
        // The writer closes the file after each drain and reopens it for the next, so only the
        // first success is announced.
        if (m_announceOpen) {
            m_announceOpen = false;
            LogMessage(Info, "LogFile: File \"%s\" opened.", name).send();
        }
        return true;
    }

    // Later drains can fail the same way; the bit keeps it to one warning until open() clears it.
    if (m_reportedProblems & ReportedOpenFailure)
        return false;
    DWORD error = GetLastError();
    std::string reason = logfile::systemErrorText(error);
    if (reason.empty())
        return false;
    m_reportedProblems |= ReportedOpenFailure;
    LogMessage(Warning, "LogFile: Cannot open log file %s. Error: 0x%08X (%s)", name, static_cast<unsigned>(error),
               reason.c_str())
        .send();
    return false;
}

void LogFile::advanceToNextFile()
{
    m_fileCounter = (m_fileCounter + 1) % m_counterRange;
    // With range 1000 and 10 files, moving to 12 deletes 2 and keeps 3 to 12; moving to 0 deletes
    // 990. Adding the range before subtracting keeps the unsigned value from going below zero.
    // When the count is a multiple of the range, the result is the new number itself, so that old
    // file goes before its number is used again.
    const std::uint32_t oldest = static_cast<std::uint32_t>(
        (static_cast<std::uint64_t>(m_fileCounter) + m_counterRange - m_maxFileCount % m_counterRange) %
        m_counterRange);
    char name[MaxNameLength + 1];
    if (printFileName(oldest, name) && !DeleteFileA(name)) {
        // Saved first, as the attribute query may change it; a file that does not exist is no
        // failure.
        DWORD error = GetLastError();
        if (GetFileAttributesA(name) != INVALID_FILE_ATTRIBUTES) {
            std::string reason = logfile::systemErrorText(error);
            LogMessage(Warning, "LogFile: Cannot delete old log file \"%s\". Error=0x%08X (%s)", name,
                       static_cast<unsigned>(error), reason.c_str())
                .send();
        }
    }
    SetEvent(m_msgEvent);
}

void LogFile::closeFile()
{
    if (m_file == INVALID_HANDLE_VALUE)
        return;
    CloseHandle(m_file);
    // The invalid handle makes drainQueue() open a file for its next line, and a second
    // closeFile() do nothing.
    m_file = INVALID_HANDLE_VALUE;
}

std::uint32_t LogFile::findFileToContinue() const
{
    char pattern[MaxNameLength + 1];
    int length = std::snprintf(pattern, sizeof pattern, "%s%s*.%s", m_directory.c_str(), m_baseName.c_str(),
                               m_extension.c_str());
    if (length < 0 || static_cast<std::size_t>(length) > MaxNameLength)
        return 0;

    WIN32_FIND_DATAA entry;
    HANDLE search = FindFirstFileA(pattern, &entry);
    if (search == INVALID_HANDLE_VALUE)
        return 0;
    bool found = false;
    FILETIME newest{};
    std::uint64_t number = 0;
    do {
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            continue;
        // Equal times pass, so the later entry of the listing wins.
        if (found && CompareFileTime(&entry.ftLastWriteTime, &newest) < 0)
            continue;
        found = true;
        newest = entry.ftLastWriteTime;
        number = 0;
        // The name feed012.log gives 12. Taking the remainder at each digit keeps a long digit run
        // from overflowing: 1234 with range 1000 gives 234. m_baseName must hold no directory
        // part, as cFileName has none.
        for (const char* digit = entry.cFileName + m_baseName.size(); *digit >= '0' && *digit <= '9'; ++digit)
            number = (number * 10 + static_cast<unsigned>(*digit - '0')) % m_counterRange;
    } while (FindNextFileA(search, &entry));
    FindClose(search);
    return static_cast<std::uint32_t>(number);
}
