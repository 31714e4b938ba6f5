// The table of registered targets. Deliveries hold the table's lock, so a
// target that leaves the table is never called again once leaving returns,
// even by a thread that had already found it (the log writer's reports).
// The lock is recursive: a target may log from its write().

#include "feeder/log/LogDispatch.h"
#include "feeder/log/MessageTarget.h"

#include <windows.h>

#include <algorithm>

std::int32_t maxLevel = 0;

namespace {
MessageTarget* targets[MaxMessageTargets] = {};

// Never destroyed: targets leave the table from static destructors too.
CRITICAL_SECTION& tableLock()
{
    static CRITICAL_SECTION* lock = [] {
        auto* section = new CRITICAL_SECTION;
        InitializeCriticalSection(section);
        return section;
    }();
    return *lock;
}

class TableLock
{
public:
    TableLock() { EnterCriticalSection(&tableLock()); }
    ~TableLock() { LeaveCriticalSection(&tableLock()); }
    TableLock(const TableLock&) = delete;
    TableLock& operator=(const TableLock&) = delete;
};

void recomputeMaxLevel()
{
    std::int32_t highest = 0;
    for (MessageTarget* target : targets)
        if (target)
            highest = std::max(highest, target->level);
    maxLevel = highest;
}
} // namespace

bool registerTarget(MessageTarget* target)
{
    if (!target)
        return false;
    TableLock lock;
    std::int32_t highest = 0;
    MessageTarget** freeSlot = nullptr;
    for (MessageTarget*& slot : targets) {
        if (slot == target)
            return true;
        if (slot)
            highest = std::max(highest, slot->level);
        else if (!freeSlot)
            freeSlot = &slot;
    }
    maxLevel = highest;
    if (!freeSlot)
        return false;
    *freeSlot = target;
    if (target->level > maxLevel)
        maxLevel = target->level;
    return true;
}

MessageTarget::~MessageTarget()
{
    leaveTargetTable();
}

void MessageTarget::leaveTargetTable()
{
    TableLock lock;
    bool wasRegistered = false;
    for (MessageTarget*& slot : targets) {
        if (slot == this) {
            slot = nullptr;
            wasRegistered = true;
        }
    }
    if (wasRegistered)
        recomputeMaxLevel();
}

namespace logdispatch {
void deliver(int admitLevel, int lineLevel, const char* line)
{
    TableLock lock;
    for (MessageTarget* target : targets) {
        if (target && target->level >= admitLevel)
            target->write(lineLevel, line);
    }
}
} // namespace logdispatch
