// The log file target: queue, writer thread, file choice and rotation.

#include "LogFile.h"

#include "LogMessage.h"

#include <process.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr std::size_t MaxNameLength = 259;

char* copyOf(const char* text) {
  std::size_t size = std::strlen(text) + 1;
  char* copy = static_cast<char*>(std::malloc(size));
  if (copy) std::memcpy(copy, text, size);
  return copy;
}

struct QueueLockGuard {
  explicit QueueLockGuard(CRITICAL_SECTION& lock) : lock(lock) { EnterCriticalSection(&lock); }
  ~QueueLockGuard() { LeaveCriticalSection(&lock); }
  QueueLockGuard(const QueueLockGuard&) = delete;
  QueueLockGuard& operator=(const QueueLockGuard&) = delete;
  CRITICAL_SECTION& lock;
};

// The system's text for an error code; empty when there is none.
std::string systemErrorText(DWORD error) {
  char* buffer = nullptr;
  DWORD length = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                    FORMAT_MESSAGE_IGNORE_INSERTS,
                                nullptr, error, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
                                reinterpret_cast<char*>(&buffer), 0, nullptr);
  if (!length || !buffer) return {};
  std::string text(buffer, length);
  LocalFree(buffer);
  // System texts end with a line break; the report is one line.
  while (!text.empty() && std::strchr(" \t\r\n", text.back())) text.pop_back();
  return text;
}

bool isDirectory(const char* path) {
  DWORD attributes = GetFileAttributesA(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::uint32_t rangeForWidth(std::uint32_t width) {
  if (width > 9) return 1000000000u;
  std::uint32_t range = 1;
  for (std::uint32_t i = 0; i < width; ++i) range *= 10;
  return range;
}

}  // namespace

LogFile::LogFile(std::uint32_t maxFileSize, std::uint32_t maxFileCount)
    : MessageTarget(Debug), maxFileSize(maxFileSize), maxFileCount(maxFileCount) {
  msgEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  if (!msgEvent) throw LogMessage(Fatal, "LogFile: Cannot create MsgEvent.");
  stopEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  if (!stopEvent) {
    CloseHandle(msgEvent);
    throw LogMessage(Fatal, "LogFile: Cannot create StopEvent.");
  }
  InitializeCriticalSection(&queueLock);
}

LogFile::~LogFile() {
  // Without a writer nobody would empty the queue: waiting would only delay the exit.
  if (thread) waitUntilWritten(20, 100);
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

DWORD LogFile::executableFileName(char* buffer, DWORD size) {
  DWORD length = GetModuleFileNameA(nullptr, buffer, size);
  return length < size ? length : 0;
}

void LogFile::open(const char* directoryName, const char* base, const char* ext, std::uint32_t width) {
  reportedProblems = 0;

  std::string rest = directoryName ? directoryName : "";
  while (!rest.empty() && std::strchr(" \t\n\r\\/", rest.back())) rest.pop_back();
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
    thread = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, &LogFile::writerThread, this, 0, nullptr));
    if (!thread) throw LogMessage(Fatal, "LogFile: Cannot create logger thread.");
  }
  queueHeader();
}

void LogFile::write(int lineLevel, const char* text) {
  if (lineLevel > level || !text) return;
  queueLine(text);
  if (running && !wakePending.exchange(true)) SetEvent(msgEvent);
}

void LogFile::queueLine(const char* line) {
  QueueLockGuard lock(queueLock);
  if (queueState == QueueFull) return;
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

void LogFile::waitUntilWritten(std::uint32_t tries, std::uint32_t intervalMs) {
  for (std::uint32_t i = 0; i <= tries; ++i) {
    if (queueState == QueueEmpty && !draining) return;
    SetEvent(msgEvent);
    Sleep(intervalMs);
  }
}

unsigned __stdcall LogFile::writerThread(void* self) {
  if (!self) return static_cast<unsigned>(-3);
  return static_cast<unsigned>(static_cast<LogFile*>(self)->writerLoop());
}

int LogFile::writerLoop() {
  try {
    HANDLE events[] = {stopEvent, msgEvent};
    for (;;) {
      DWORD woken = WaitForMultipleObjects(2, events, FALSE, INFINITE);
      if (woken == WAIT_OBJECT_0) break;
      if (woken == WAIT_OBJECT_0 + 1 && running) {
        wakePending = false;
        drainQueue();
        closeFile();
      }
    }
    running = false;
    return 0;
  } catch (const LogMessage& message) {
    running = false;
    draining = false;
    reportWriterFailure(&message);
  } catch (...) {
    running = false;
    draining = false;
    reportWriterFailure(nullptr);
  }
  markWriterFailure();
  return -2;
}

void LogFile::reportWriterFailure(const LogMessage* thrown) {
  // The report goes through the targets again; one that throws once more
  // must not take the process down with this thread.
  try {
    if (thrown) thrown->send();
    else LogMessage(Severe, "LogFile: Unexpected crash in log thread.").send();
  } catch (...) {
  }
}

void LogFile::markWriterFailure() {
  char name[MaxNameLength + 1];
  int length = std::snprintf(name, sizeof name, "%sLogFile thread failed.err", directory.c_str());
  if (length < 0 || static_cast<std::size_t>(length) > MaxNameLength) return;
  HANDLE marker = CreateFileA(name, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (marker != INVALID_HANDLE_VALUE) CloseHandle(marker);
}

void LogFile::drainQueue() {
  draining = true;
  for (;;) {
    char* line = nullptr;
    {
      QueueLockGuard lock(queueLock);
      if (queueState != QueueEmpty) {
        line = queue[head];
        queue[head] = nullptr;
        head = (head + 1) % QueueSize;
        queueState = head == tail ? QueueEmpty : QueueHoldsLines;
      }
    }
    if (!line) break;
    if (file == INVALID_HANDLE_VALUE && !openCurrentFile()) {
      std::free(line);
      break;
    }
    LARGE_INTEGER end{};
    LARGE_INTEGER position{};
    if (!SetFilePointerEx(file, end, &position, FILE_END)) {
      std::free(line);
      break;
    }
    DWORD length = static_cast<DWORD>(std::strlen(line));
    DWORD written = 0;
    bool ok = WriteFile(file, line, length, &written, nullptr) && written == length;
    if (ok && static_cast<std::uint64_t>(position.QuadPart) + written >= maxFileSize) {
      // Closed first: the file to delete may be this one (a single file).
      closeFile();
      advanceToNextFile();
    }
    std::free(line);
    if (!ok) break;
  }
  draining = false;
}

bool LogFile::printFileName(std::uint32_t number, char* out) const {
  int length = counterWidth > 0
      ? std::snprintf(out, MaxNameLength + 1, "%s%s%0*u.%s", directory.c_str(), baseName.c_str(),
                      static_cast<int>(counterWidth), number, extension.c_str())
      : std::snprintf(out, MaxNameLength + 1, "%s%s.%s", directory.c_str(), baseName.c_str(),
                      extension.c_str());
  // A cut name would be another file: refuse it instead.
  return length >= 0 && static_cast<std::size_t>(length) <= MaxNameLength;
}

bool LogFile::openCurrentFile() {
  closeFile();
  char name[MaxNameLength + 1];
  if (printFileName(fileCounter, name)) {
    currentPath = name;
    file = CreateFileA(name, GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  } else {
    currentPath = name;
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
  }

  if (file != INVALID_HANDLE_VALUE) {
    ULARGE_INTEGER available{};
    if (GetDiskFreeSpaceExA(directory.c_str(), &available, nullptr, nullptr)) {
      if (available.QuadPart < maxFileSize) {
        if (!(reportedProblems & ReportedDiskSpace))
          LogMessage(Warning, "LogFile: Not enough space in directory \"%s\".", directory.c_str()).send();
        reportedProblems |= ReportedDiskSpace;
      } else {
        reportedProblems &= ~static_cast<std::uint32_t>(ReportedDiskSpace);
      }
    }
    if (announceOpen) {
      announceOpen = false;
      LogMessage(Info, "LogFile: File \"%s\" opened.", name).send();
    }
    return true;
  }

  if (reportedProblems & ReportedOpenFailure) return false;
  DWORD error = GetLastError();
  std::string reason = systemErrorText(error);
  if (reason.empty()) return false;
  reportedProblems |= ReportedOpenFailure;
  LogMessage(Warning, "LogFile: Cannot open log file %s. Error: 0x%08X (%s)", name,
             static_cast<unsigned>(error), reason.c_str()).send();
  return false;
}

void LogFile::advanceToNextFile() {
  fileCounter = (fileCounter + 1) % counterRange;
  const std::uint32_t oldest =
      static_cast<std::uint32_t>((static_cast<std::uint64_t>(fileCounter) + counterRange -
                                  maxFileCount % counterRange) % counterRange);
  char name[MaxNameLength + 1];
  if (printFileName(oldest, name) && !DeleteFileA(name)) {
    DWORD error = GetLastError();
    if (GetFileAttributesA(name) != INVALID_FILE_ATTRIBUTES) {
      std::string reason = systemErrorText(error);
      LogMessage(Warning, "LogFile: Cannot delete old log file \"%s\". Error=0x%08X (%s)", name,
                 static_cast<unsigned>(error), reason.c_str()).send();
    }
  }
  SetEvent(msgEvent);
}

void LogFile::closeFile() {
  if (file == INVALID_HANDLE_VALUE) return;
  CloseHandle(file);
  file = INVALID_HANDLE_VALUE;
}

std::uint32_t LogFile::findFileToContinue() const {
  char pattern[MaxNameLength + 1];
  int length = std::snprintf(pattern, sizeof pattern, "%s%s*.%s", directory.c_str(), baseName.c_str(),
                             extension.c_str());
  if (length < 0 || static_cast<std::size_t>(length) > MaxNameLength) return 0;

  WIN32_FIND_DATAA entry;
  HANDLE search = FindFirstFileA(pattern, &entry);
  if (search == INVALID_HANDLE_VALUE) return 0;
  bool found = false;
  FILETIME newest{};
  std::uint64_t number = 0;
  do {
    if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    if (found && CompareFileTime(&entry.ftLastWriteTime, &newest) < 0) continue;
    found = true;
    newest = entry.ftLastWriteTime;
    number = 0;
    for (const char* digit = entry.cFileName + baseName.size(); *digit >= '0' && *digit <= '9'; ++digit)
      number = (number * 10 + static_cast<unsigned>(*digit - '0')) % counterRange;
  } while (FindNextFileA(search, &entry));
  FindClose(search);
  return static_cast<std::uint32_t>(number);
}
