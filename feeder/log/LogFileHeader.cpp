// The header block that identifies the feeder's build at every open.

#include "feeder/log/LogFile.h"

#include "feeder/log/LogDispatch.h"
#include "feeder/log/LogMessage.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr std::size_t HeaderBufferSize = 1024;

// The defaults stay when a lookup fails: a missing time prints as zeros, and without haveVersion
// the version part of the header is left out.
struct ExecutableFacts
{
    bool havePath = false;
    char path[MAX_PATH + 1] = {};
    SYSTEMTIME modified = {};
    bool haveVersion = false;
    std::string internalName = "(unavailable)";
    std::string fileVersion = "(unavailable)";
};

std::string versionString(const std::vector<char>& block, unsigned language, unsigned codePage, const char* name)
{
    char query[64];
    // Language 0x0409 and code page 0x04B0 give \StringFileInfo\040904b0\FileVersion.
    std::snprintf(query, sizeof query, "\\StringFileInfo\\%04x%04x\\%s", language, codePage, name);
    char* value = nullptr;
    UINT length = 0;
    if (!VerQueryValueA(block.data(), query, reinterpret_cast<void**>(&value), &length) || !value || !length)
        return "(unavailable)";
    // The value lies inside block, so it is copied out; strnlen stops at the terminator that
    // length may count.
    return std::string(value, strnlen(value, length));
}

void readVersion(ExecutableFacts& facts)
{
    DWORD ignored = 0;
    DWORD size = GetFileVersionInfoSizeA(facts.path, &ignored);
    if (!size)
        return;
    std::vector<char> block(size);
    if (!GetFileVersionInfoA(facts.path, 0, size, block.data()))
        return;
    struct Translation
    {
        WORD language;
        WORD codePage;
    };
    Translation* translation = nullptr;
    UINT length = 0;
    // Only the first language entry is used; a result shorter than one entry counts as no version.
    if (!VerQueryValueA(block.data(), "\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation), &length) ||
        !translation || length < sizeof(Translation))
        return;
    facts.haveVersion = true;
    facts.fileVersion = versionString(block, translation->language, translation->codePage, "FileVersion");
    facts.internalName = versionString(block, translation->language, translation->codePage, "InternalName");
}

void readModificationTime(ExecutableFacts& facts)
{
    // The directory search gives the write time without opening the executable; the converted time
    // is UTC.
    WIN32_FIND_DATAA entry;
    HANDLE search = FindFirstFileA(facts.path, &entry);
    if (search == INVALID_HANDLE_VALUE)
        return;
    FindClose(search);
    FileTimeToSystemTime(&entry.ftLastWriteTime, &facts.modified);
}

// Appends a piece while the text so far is shorter than the buffer.
void append(char* buffer, const char* format, const char* a = nullptr, const char* b = nullptr)
{
    // The buffer must have HeaderBufferSize bytes and already hold a string; a piece too long for
    // the remaining room is cut.
    std::size_t used = std::strlen(buffer);
    if (used + 1 >= HeaderBufferSize)
        return;
    std::snprintf(buffer + used, HeaderBufferSize - used, format, a, b);
}

} // namespace

// Calls write() directly at level Fatal, so the block goes to this file alone and bypasses the
// level filter and repeat folding of sendLine(). At the first open(), lines queued earlier stand
// ahead of it, and its first line wakes the writer for them too.
void LogFile::queueHeader()
{
    ExecutableFacts facts;
    facts.havePath = executableFileName(facts.path, sizeof facts.path) > 0;
    if (facts.havePath) {
        readVersion(facts);
        readModificationTime(facts);
    }

    char prefix[LogMessage::PrefixLength + 1];
    // The blank stands where a log line has its level letter, which leaves only the time to see.
    logdispatch::printPrefix(prefix, ' ');
    char line[HeaderBufferSize];
    std::snprintf(line, sizeof line, "\n--- *** Start logging. - Time:%s*** ---\n", prefix);
    write(Fatal, line);

    std::snprintf(line, sizeof line, "--- *** File: %s *** ---\r\n", facts.havePath ? facts.path : "(unknown)");
    write(Fatal, line);

    const SYSTEMTIME& t = facts.modified;
    std::snprintf(line, sizeof line, "--- *** Modification: %04d/%02d/%02d %02d:%02d:%02d.%03d", t.wYear, t.wMonth,
                  t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds);
    if (facts.haveVersion)
        append(line, " - IName: %s - Version: %s", facts.internalName.c_str(), facts.fileVersion.c_str());
    append(line, " *** ---\r\n");
    write(Fatal, line);
}
