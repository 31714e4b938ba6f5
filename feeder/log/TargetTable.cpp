// The table of registered targets. Written only at start-up (before other
// threads log) and when a target is destroyed, so it is not locked.

#include "LogDispatch.h"
#include "MessageTarget.h"

#include <algorithm>

std::int32_t maxLevel = 0;

namespace {
MessageTarget* targets[MaxMessageTargets] = {};

void recomputeMaxLevel() {
  std::int32_t highest = 0;
  for (MessageTarget* target : targets)
    if (target) highest = std::max(highest, target->level);
  maxLevel = highest;
}
}  // namespace

bool registerTarget(MessageTarget* target) {
  if (!target) return false;
  std::int32_t highest = 0;
  MessageTarget** freeSlot = nullptr;
  for (MessageTarget*& slot : targets) {
    if (slot == target) return true;
    if (slot) highest = std::max(highest, slot->level);
    else if (!freeSlot) freeSlot = &slot;
  }
  maxLevel = highest;
  if (!freeSlot) return false;
  *freeSlot = target;
  if (target->level > maxLevel) maxLevel = target->level;
  return true;
}

MessageTarget::~MessageTarget() { leaveTargetTable(); }

void MessageTarget::leaveTargetTable() {
  bool wasRegistered = false;
  for (MessageTarget*& slot : targets) {
    if (slot == this) {
      slot = nullptr;
      wasRegistered = true;
    }
  }
  if (wasRegistered) recomputeMaxLevel();
}

namespace logdispatch {
void deliver(int admitLevel, int lineLevel, const char* line) {
  for (MessageTarget* target : targets) {
    if (target && target->level >= admitLevel) target->write(lineLevel, line);
  }
}
}  // namespace logdispatch
