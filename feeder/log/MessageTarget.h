#pragma once
// A receiver of finished log lines, and the process-wide table of them.

#include "feeder/log/LogLevel.h"

#include <cstdint>

class MessageTarget
{
public:
    explicit MessageTarget(std::int32_t level) : level(level) {}
    // A destroyed target leaves the table, so late messages never reach it.
    virtual ~MessageTarget();
    // Called from any thread with a whole line (prefix, body, line feed).
    virtual void write(int level, const char* text) = 0;

    // The highest level this target accepts; read by registerTarget.
    std::int32_t level;

protected:
    // For targets that must stop receiving before their own members go.
    void leaveTargetTable();
};

constexpr int MaxMessageTargets = 10;

// True when the target is in the table afterwards (already there counts).
bool registerTarget(MessageTarget* target);
