#pragma once
// Writes lines of exactly its own level to the debugger output.

#include "feeder/log/MessageTarget.h"

class DebugMessageTarget : public MessageTarget
{
public:
    explicit DebugMessageTarget(std::int32_t level = Debug) : MessageTarget(level) {}
    void write(int level, const char* text) override;
};
