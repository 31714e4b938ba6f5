#pragma once
// Internal helpers shared by the log file's source files.

#include <windows.h>

#include <cstddef>
#include <string>

namespace logfile {

// Longest file name the log prints; a longer one is refused, never cut.
constexpr std::size_t MaxNameLength = 259;

// Guards the queue for one scope.
class QueueLockGuard
{
public:
    explicit QueueLockGuard(CRITICAL_SECTION& lock) : m_lock(lock) { EnterCriticalSection(&m_lock); }
    ~QueueLockGuard() { LeaveCriticalSection(&m_lock); }
    QueueLockGuard(const QueueLockGuard&) = delete;
    QueueLockGuard& operator=(const QueueLockGuard&) = delete;

private:
    CRITICAL_SECTION& m_lock;
};

// The system's text for an error code, without its line break; empty when
// there is none.
std::string systemErrorText(DWORD error);

} // namespace logfile
